/*
 * Picks each node's picture from its Tid cell through the kinds table and writes it into the style
 * option that Qt paints from. Columns other than the first, and models that are not a
 * RecordTreeModel, keep the default look.
 */
#include "library/NodeImageDelegate.h"

#include "data/RecordTreeModel.h"
#include "resources/Pictures.h"

#include <QTreeView>

NodeImageDelegate::NodeImageDelegate(QHash<QString, Kind> kinds, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_kinds(std::move(kinds))
{
}

int NodeImageDelegate::imageFor(const QString& tid, bool expanded, bool selected) const
{
    const auto kind = m_kinds.constFind(tid);
    if (kind == m_kinds.constEnd())
        return -1;
    // Folder kinds switch pictures on expansion and all other kinds on selection. For example,
    // Kind{0,1,true} gives 1 when expanded and 0 when collapsed. A kind whose openOrSelectedImage
    // is -1 keeps image in both states.
    const bool alternative = kind->changesWhenExpanded ? expanded : selected;
    return alternative && kind->openOrSelectedImage >= 0 ? kind->openOrSelectedImage : kind->image;
}

void NodeImageDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const RecordTreeModel*>(index.model());
    if (!model || index.column() != 0)
        return;
    const auto* tree = qobject_cast<const QTreeView*>(option->widget);
    // When the option has no tree widget behind it, the node counts as collapsed.
    const bool expanded = tree && tree->isExpanded(index);
    const bool selected = option->state & QStyle::State_Selected;
    const int image = imageFor(model->cellText(index, QStringLiteral("Tid")), expanded, selected);
    if (image < 0)
        return;
    option->icon = Pictures::node(image);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(16, 16);
}
