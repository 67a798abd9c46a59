#pragma once

#include "library/NodeImageDelegate.h"

#include <QKeySequence>
#include <QList>
#include <QSet>
#include <QTreeView>
#include <functional>

class QAction;
class RecordTreeModel;

// A tree over a record tree model as the project window shows its three trees: names
// only, as wide as the longest, and a picture for each kind of node. It tells whether
// its focus is moving by a key press (the user walking it) rather than by the mouse or
// by code.
class RecordTree : public QTreeView {
    Q_OBJECT

public:
    RecordTree(const QString& name, RecordTreeModel* model, NodeImageDelegate* images);

    // The focused node and the open folders by record ID, so that reading the records
    // again leaves the tree as the user had it.
    struct State {
        qint64 focused = -1;
        QSet<qint64> expanded;
    };
    State state() const;
    void restore(const State& state);

    bool movingByKeyboard() const { return m_keyPress; }

    // Folders show a closed and an open picture.
    static constexpr NodeImageDelegate::Kind folderImages{0, 1, true};
    static const QList<QKeySequence> deleteKeys;
    static const QList<QKeySequence> renameKeys;

    // A key that runs a command on the focused node while the tree has the focus; a
    // popup item shows its key beside the caption.
    void bindKeys(QAction* action, const QList<QKeySequence>& keys);
    // Enter shows the focused node, as a click does (inside the command guard).
    void bindShowKeys(QObject* context, const std::function<void()>& show);
    // Opens the nodes of these records and their parents (what an import made).
    void expandRecords(const QList<qint64>& ids);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    qint64 idAt(const QModelIndex& node) const;
    void walk(const QModelIndex& parent, const std::function<void(const QModelIndex&)>& visit) const;

    RecordTreeModel* m_records;
    bool m_keyPress = false;
};
