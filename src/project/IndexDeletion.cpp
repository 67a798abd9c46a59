/*
 * Works out what deleting an index node takes and builds the confirmation question for it. A
 * briefing takes only its own id. A folder takes its own id followed by every node beneath it,
 * each counted as a folder, a briefing or another record. Kinds are compared as the text of the
 * kind column against the kind's number.
 */
#include "project/IndexDeletion.h"

#include "common/RecordKinds.h"
#include "data/RecordTreeModel.h"

#include <QStringList>

namespace {

bool isKind(const RecordTreeModel& model, const QModelIndex& node, int kind)
{
    return model.cellText(node, QString(RecordKind::Column)) == QString::number(kind);
}

qint64 idOf(const RecordTreeModel& model, const QModelIndex& node)
{
    // A non-numeric ID cell yields 0.
    return model.cellText(node, QStringLiteral("ID")).toLongLong();
}

// "3 份交底、1 个子文件夹和 2 个其他记录"
QString listed(int briefings, int folders, int others)
{
    QStringList contents;
    if (briefings > 0)
        contents << QStringLiteral("%1 份交底").arg(briefings);
    if (folders > 0)
        contents << QStringLiteral("%1 个子文件夹").arg(folders);
    if (others > 0)
        contents << QStringLiteral("%1 个其他记录").arg(others);
    // Parts are joined with 、 and the last one with 和: counts 3, 0, 2 give "3 份交底和 2 个其他记录". The
    // function is called only when the folder has at least one node beneath it, so contents is
    // never empty.
    return contents.size() == 1 ? contents.first()
                                : contents.mid(0, contents.size() - 1).join(QStringLiteral("、")) +
                                      QStringLiteral("和 ") + contents.last();
}

} // namespace

IndexDeletion IndexDeletion::of(const RecordTreeModel& model, const QModelIndex& node)
{
    const bool folder = isKind(model, node, RecordKind::Folder);
    if (!folder && !isKind(model, node, RecordKind::Briefing))
        return {};
    const QString name = model.cellText(node, QStringLiteral("Name"));
    IndexDeletion deletion{{idOf(model, node)}, {}};
    if (!folder) {
        deletion.question =
            QStringLiteral("当前选择的交底：") + name + QStringLiteral("\n\n您真的要删除此交底文件吗？");
        return deletion;
    }
    int briefings = 0;
    int folders = 0;
    int others = 0;
    // A breadth-first walk: nodes of every kind are queued, so the children of any node are
    // reached, and ids are appended in visit order after the folder's own.
    QList<QModelIndex> pending{node};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int child = 0; child < model.rowCount(parent); ++child) {
            const QModelIndex below = model.index(child, 0, parent);
            deletion.ids.append(idOf(model, below));
            if (isKind(model, below, RecordKind::Folder))
                ++folders;
            else if (isKind(model, below, RecordKind::Briefing))
                ++briefings;
            else
                ++others;
            pending.append(below);
        }
    }
    // A single id means the folder is empty, so the short question is used.
    deletion.question =
        deletion.ids.size() == 1
            ? QStringLiteral("当前选择的文件夹：") + name + QStringLiteral("\n\n您真的要删除此文件夹吗？")
            : QStringLiteral("当前选择的文件夹：%1\n\n文件夹中的 %2将一并删除。\n\n"
                             "您真的要删除此文件夹及其全部内容吗？")
                  .arg(name, listed(briefings, folders, others));
    return deletion;
}
