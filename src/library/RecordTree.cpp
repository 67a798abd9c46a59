/*
 * Sets up a QTreeView that shows only the first column of a RecordTreeModel, paints node pictures
 * through the delegate, and binds keyboard actions to the widget. state() and restore() record
 * focus and expansion by each node's ID cell, so they survive the model being read again.
 * keyPressEvent marks focus moves that come from a key.
 */
#include "library/RecordTree.h"

#include "common/CommandGuard.h"
#include "data/RecordTreeModel.h"
#include "resources/Fonts.h"

#include <QAction>
#include <QHeaderView>
#include <QScopedValueRollback>

const QList<QKeySequence> RecordTree::deleteKeys{QKeySequence(Qt::Key_Delete)};
const QList<QKeySequence> RecordTree::renameKeys{QKeySequence(Qt::Key_F2)};

RecordTree::RecordTree(const QString& name, RecordTreeModel* model, NodeImageDelegate* images)
    : m_records(model)
{
    setObjectName(name);
    setHeaderHidden(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setModel(model);
    // Reparenting makes the tree own the delegate, so the delegate is deleted with it;
    // setItemDelegate alone does not take ownership.
    images->setParent(this);
    setItemDelegate(images);
    // The name column is as wide as its longest visible name, so deep nodes scroll
    // sideways instead of being cut off; the tooltip gives the whole name.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    // Only the name column shows; the other columns stay in the model and are hidden, not removed.
    for (int column = 1; column < model->columnCount(); ++column)
        setColumnHidden(column, true);
    Fonts::cxTreeSelected(*this);
}

qint64 RecordTree::idAt(const QModelIndex& node) const
{
    // An ID cell that is empty or not a number gives 0.
    return m_records->cellText(node, QStringLiteral("ID")).toLongLong();
}

void RecordTree::walk(const QModelIndex& parent, const std::function<void(const QModelIndex&)>& visit) const
{
    for (int row = 0; row < m_records->rowCount(parent); ++row) {
        const QModelIndex node = m_records->index(row, 0, parent);
        visit(node);
        // Visits in depth-first pre-order and includes collapsed nodes, because the rows come from
        // the model rather than from the view.
        walk(node, visit);
    }
}

RecordTree::State RecordTree::state() const
{
    State state;
    if (currentIndex().isValid())
        state.focused = idAt(currentIndex());
    walk({}, [&](const QModelIndex& node) {
        if (isExpanded(node))
            state.expanded.insert(idAt(node));
    });
    return state;
}

void RecordTree::restore(const State& state)
{
    // Nodes whose IDs are no longer in the model are skipped. If no node matches focused, the
    // current index stays as the view left it.
    walk({}, [&](const QModelIndex& node) {
        const qint64 id = idAt(node);
        if (state.expanded.contains(id))
            expand(node);
        if (id == state.focused)
            setCurrentIndex(node);
    });
}

void RecordTree::bindKeys(QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    // WidgetShortcut makes the keys fire only while the tree itself has focus, so Delete or F2
    // pressed in another widget does not act on the tree's node.
    action->setShortcutContext(Qt::WidgetShortcut);
    addAction(action);
}

void RecordTree::bindShowKeys(QObject* context, const std::function<void()>& show)
{
    auto* action = new QAction(this);
    // The tree owns the action. Using context as the receiver drops the connection once context is
    // destroyed.
    connect(action, &QAction::triggered, context, [show] { runCommand(show); });
    bindKeys(action, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
}

void RecordTree::keyPressEvent(QKeyEvent* event)
{
    // The rollback restores the previous value even if the base handler throws. Current-changed
    // handlers that run inside the base call see true.
    const QScopedValueRollback<bool> pressing(m_keyPress, true);
    QTreeView::keyPressEvent(event);
}

void RecordTree::expandRecords(const QList<qint64>& ids)
{
    const auto* records = static_cast<const RecordTreeModel*>(model());
    for (const QModelIndex& node : records->nodes()) {
        if (!ids.contains(records->cellText(node, QStringLiteral("ID")).toLongLong()))
            continue;
        // Every ancestor is expanded as well, so the expanded node is actually visible.
        for (QModelIndex at = node.parent(); at.isValid(); at = at.parent())
            expand(at);
        expand(node);
    }
}
