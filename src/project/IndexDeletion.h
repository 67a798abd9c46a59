#pragma once

#include <QList>
#include <QString>

class QModelIndex;
class RecordTreeModel;

// What deleting an index node takes with it (a folder: everything under it, as the tree
// shows it) and the question that names it, with the counts of what goes.
struct IndexDeletion {
    QList<qint64> ids; // the node first
    QString question;

    // Nothing to delete (no ids) for a node that is neither a folder nor a briefing.
    static IndexDeletion of(const RecordTreeModel& model, const QModelIndex& node);
};
