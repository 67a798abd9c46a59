#pragma once

#include "library/NodeImageDelegate.h"

#include <QKeySequence>
#include <QList>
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
    bool m_keyPress = false;
};
