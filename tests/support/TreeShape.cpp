/*
 * Renders an item model's tree as one line of text so that tests can compare its shape as a
 * string.
 */
#include "support/TreeShape.h"

#include <QStringList>

QString treeShape(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList parts;
    // Recurses depth first. For root rows A (with children B and C) and D, the result is "A(B C)
    // D", and a row without children gets no brackets.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex child = model.index(r, 0, parent);
        const QString inner = treeShape(model, child);
        parts << child.data().toString() + (inner.isEmpty() ? QString() : u'(' + inner + u')');
    }
    return parts.join(u' ');
}
