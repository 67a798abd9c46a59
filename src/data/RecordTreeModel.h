#pragma once

#include "data/Recordset.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

// A tree over the rows of a result set: a row's parent is the row whose key equals
// its parent field. A parent that names no row, the root value, the row itself or a
// row of a cycle puts the node at the top level. Siblings keep statement order; the
// model follows the result set as rows are appended, edited and removed.
class RecordTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    struct Settings {
        QString keyField;
        QString parentField;
        qint64 rootValue = -1;
        QStringList columns;     // fields shown as columns, hidden ones included
        QString checkField = {}; // a Boolean field ticked in the first column; empty for none
    };

    explicit RecordTreeModel(Settings settings, QObject* parent = nullptr);

    void setDataSet(Recordset* records);
    Recordset* dataSet() const { return m_records; }
    const Settings& settings() const { return m_settings; }

    // Row of the result set behind a node, -1 for none.
    int recordRow(const QModelIndex& index) const;
    QModelIndex indexOfRecordRow(int row, int column = 0) const;
    // Every node, in statement order.
    QList<QModelIndex> nodes() const;
    // The text of any field of the node's row.
    QString cellText(const QModelIndex& index, const QString& field) const;
    // The node's record kind (RecordKind), or -1 when its Tid is empty or no number.
    int recordKind(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // No Qt callback throws: a field the table lacks, or a blob that cannot be read,
    // shows as empty. A tick is stored in the record at once, and a tick on a node
    // goes to every node below it too; a node with children shows theirs (partly
    // ticked when they differ). A tick that cannot be stored is shown in the general
    // error box and setData answers false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Which nodes a tick on a node above them reaches (those a filter shows); all
    // when unset. The ticked node itself is always reached.
    void setTickReach(std::function<bool(const QModelIndex&)> reaches) { m_tickReaches = std::move(reaches); }

private:
    struct Node {
        int recordRow = -1;
        int parent = -1;  // node id, -1 at the top level
        int position = 0; // among its siblings
        QList<int> children;
        std::optional<qint64> key;
        std::optional<qint64> parentKey;
    };

    void rebuild();
    void buildNodes();
    void breakCycles();
    void onRowInserted(int row);
    void onRowChanged(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    Node readNode(int row) const;
    QVariant safeValue(int row, const QString& field) const;
    Qt::CheckState checkStateOf(int node) const;
    int parentNodeOf(const Node& node, int self) const;
    QList<int>& childrenOf(int node);
    const QList<int>& childrenOf(int node) const;
    QModelIndex indexOfNode(int node, int column = 0) const;

    Settings m_settings;
    QPointer<Recordset> m_records;
    std::function<bool(const QModelIndex&)> m_tickReaches;
    QList<Node> m_nodes;    // by node id; ids stay stable while the model lives
    QList<int> m_nodeOfRow; // result-set row -> node id
    QList<int> m_topLevel;
    QHash<qint64, int> m_nodeOfKey;
    bool m_rebuildAfterRemoval = false;
};
