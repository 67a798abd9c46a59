#pragma once

#include <QAbstractItemModel>
#include <QString>

// "A(B C) D": the first column's texts, children in brackets, siblings in model order.
QString treeShape(const QAbstractItemModel& model, const QModelIndex& parent = {});
