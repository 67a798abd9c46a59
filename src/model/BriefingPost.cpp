/*
 * Posts an edited briefing document back into the project and handles the case where the record
 * has changed or gone. For a changed record, the user can save the edit as a new briefing beside
 * it, discard it, or back out. For a record that is gone, the user is asked whether to save it as
 * a new briefing. post serves a live edit and throws CommandCancelled on back-out; restore serves
 * a recovery copy and returns nullopt instead. Both return the ID the document ended up in, or 0
 * when it was given up.
 */
#include "model/BriefingPost.h"

#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "data/RecordConflict.h"
#include "model/Project.h"

#include <algorithm>

BriefingPost::BriefingPost(Project& project)
    : m_project(project)
{
}

qint64 BriefingPost::post(qint64 id, const QString& name, const QString& file)
{
    try {
        // A false result is treated like a conflict that is not Changed: both fall through to
        // postGone.
        if (m_project.storeDocument(id, name, file))
            return id;
    } catch (const RecordConflict& conflict) {
        if (conflict.kind() == RecordConflict::Kind::Changed) {
            qint64 keptIn = 0;
            const Answer answer = keepBeside(conflict, id, file, QStringLiteral("%1（我的修改）").arg(name),
                                             QStringLiteral("取消(&C)"), keptIn);
            if (answer == Answer::Stay)
                throw CommandCancelled();
            // keptIn stays 0 when the user chose to discard, so 0 is returned.
            return keptIn;
        }
    }
    return postGone(name, file);
}

std::optional<qint64> BriefingPost::restore(const RecoveryCopies::Copy& copy)
{
    qint64 storedIn = copy.id;
    try {
        if (!m_project.storeDocumentBasedOn(copy.id, copy.version, copy.name, copy.file))
            storedIn = postGone(copy.name, copy.file);
    } catch (const RecordConflict& conflict) {
        if (conflict.kind() != RecordConflict::Kind::Changed) {
            storedIn = postGone(copy.name, copy.file);
        } else {
            qint64 keptIn = 0;
            const Answer answer =
                keepBeside(conflict, copy.id, copy.file, QStringLiteral("%1（恢复）").arg(copy.name),
                           QStringLiteral("以后再说(&L)"), keptIn);
            // Backing out here calls neither releaseBriefing nor any store, and nullopt tells the
            // caller nothing was restored.
            if (answer == Answer::Stay)
                return std::nullopt;
            storedIn = keptIn; // 0 when given up
        }
    }
    // Restored changes are stored: the briefing is free for others until it is edited.
    m_project.releaseBriefing(copy.id);
    return storedIn;
}

BriefingPost::Answer BriefingPost::keepBeside(const RecordConflict& conflict, qint64 id, const QString& file,
                                              const QString& newName, const QString& stay, qint64& keptIn)
{
    const QString text =
        conflict.message() +
        QStringLiteral("\n\n您的修改不会覆盖他人的修改：可以把它另存为一个新的交底“%1”，也可以放弃它。")
            .arg(newName);
    const int answer = Prompter::current().choose(
        QStringLiteral("保存"), text,
        {QStringLiteral("另存为新交底(&S)"), QStringLiteral("放弃修改(&D)"), stay}, 2);
    // Answer 2 is the caller's stay button; on it nothing is released.
    if (answer == 2)
        return Answer::Stay;
    // Whatever was taken to store it is let go: the record stays the other's.
    m_project.releaseBriefing(id);
    if (answer == 1)
        return Answer::GivenUp;
    // The new briefing goes under the original's parent, with a negative parent clamped to 0; for
    // example, -1 becomes 0.
    keptIn = m_project.addBriefing(newName, std::max<qint64>(0, m_project.parentOf(id)), file);
    return Answer::KeptBeside;
}

qint64 BriefingPost::postGone(const QString& name, const QString& file)
{
    const QString question = QStringLiteral("交底“%1”已不在工程中（已被删除），所做的修改无法存回原处。\n\n"
                                            "要把它保存为一个新的交底吗？选择“否”将放弃这些修改。")
                                 .arg(name);
    if (!Prompter::current().question(QStringLiteral("提示"), question))
        return 0;
    // Unlike keepBeside, the new briefing is added under parent 0.
    return m_project.addBriefing(name, 0, file);
}
