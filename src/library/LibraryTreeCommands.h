#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTreeView;
class Recordset;
class RecordTreeModel;

// Rename, delete and import on a library tree (materials or styles). The tree's
// focused node and its result set's current record move together.
class LibraryTreeCommands : public QObject {
    Q_OBJECT

public:
    struct Texts {
        QString renamePrompt;
        int deletableTid; // RecordKind::Material or RecordKind::Style
        QString deleteFirst;
        QString deleteSecond;
        QString imported;
        QString kind; // "素材" or "样式": how messages name a record
    };

    // records gives the result set behind the tree, or nullptr before it is open.
    LibraryTreeCommands(QTreeView& tree, RecordTreeModel& model, std::function<Recordset*()> records,
                        Texts texts, QObject* parent = nullptr);

    void rename();
    void remove();
    void importFile();

private:
    Recordset* current() const; // the result set on the focused node, or nullptr
    QString kindOf(const Recordset& records) const;

    QTreeView& m_tree;
    RecordTreeModel& m_model;
    std::function<Recordset*()> m_records;
    Texts m_texts;
};
