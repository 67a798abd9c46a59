/*
 * Turns ProjectLock states into an Opening or into a refusal text, asking the user through
 * Prompter::current() wherever the lock is held. open handles the lock when a project is opened. A
 * lock held by another user leads to openedByOther, which may take the lock over and, if a third
 * holder has appeared meanwhile, starts open again. refusalToWrite only produces text, for New and
 * Save As.
 */
#include "shell/ProjectLockPrompt.h"

#include "common/Prompter.h"

#include <QFileInfo>

namespace {

const QString caption = QStringLiteral("提示");

// Each holder helper falls back to an unknown-user, unknown-computer or unknown-time wording, so
// openedBy always forms a whole sentence.
QString userOf(const ProjectLock::Holder& holder)
{
    const QString name = holder.userName();
    return name.isEmpty() ? QStringLiteral("未知用户") : name;
}

QString hostOf(const ProjectLock::Holder& holder)
{
    return holder.host.isEmpty() ? QStringLiteral("未知计算机") : holder.host;
}

QString timeOf(const ProjectLock::Holder& holder)
{
    return holder.opened.isValid() ? holder.opened.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                   : QStringLiteral("未知时间");
}

// "用户 在 计算机 上于 时间 打开"
QString openedBy(const ProjectLock::Holder& holder)
{
    return QStringLiteral("%1 在 %2 上于 %3 打开").arg(userOf(holder), hostOf(holder), timeOf(holder));
}

ProjectLockPrompt::Opening readOnly(const QString& reason)
{
    return {true, reason};
}

ProjectLockPrompt::Opening cannotLock(const QString& path)
{
    Prompter::current().information(
        caption, QStringLiteral("无法在工程“%1”所在的文件夹中建立锁文件（文件夹只读或磁盘已满），"
                                "别人将无法得知你正在使用此工程。\n\n为安全起见，工程将以只读方式打开，"
                                "修改不会保存。")
                     .arg(QFileInfo(path).fileName()));
    // The notice is shown first; the Opening then carries a shorter reason for the window.
    return readOnly(QStringLiteral("无法在此工程的文件夹中建立锁文件，这里只读，修改不会保存。"));
}

ProjectLockPrompt::Opening openedByOther(const QString& path, ProjectLock& lock)
{
    // The values are numbered in the order of the three buttons passed to choose, so the answer
    // maps straight onto them.
    enum { ReadOnly, Cancel, Force };
    const ProjectLock::Holder holder = lock.holder();
    const int answer = Prompter::current().choose(
        caption,
        QStringLiteral("工程“%1”已由 %2。以只读方式打开吗？")
            .arg(QFileInfo(path).fileName(), openedBy(holder)),
        {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("强制打开(&F)")}, Cancel);
    if (answer == ReadOnly) {
        return readOnly(QStringLiteral("此工程已由 %1 在 %2 上打开，这里只读，修改不会保存。")
                            .arg(userOf(holder), hostOf(holder)));
    }
    // Cancelling, or declining the second warning after Force, leaves the project unopened.
    if (answer != Force ||
        !Prompter::current().question(
            QStringLiteral("警告"),
            QStringLiteral("强制打开将取消 %1 在 %2 上对此工程的锁定。如果对方仍在使用此工程，"
                           "双方的修改会互相覆盖而丢失。\n\n只有确定对方已不再使用时才可强制打开。"
                           "仍要强制打开吗？")
                .arg(userOf(holder), hostOf(holder))))
        return {};
    // Locked means the lock is now ours and the project opens writable. A lock file that cannot be
    // made gives a read-only opening with the notice.
    switch (lock.takeOver()) {
    case ProjectLock::State::Locked: return {true, {}};
    case ProjectLock::State::Unavailable: return cannotLock(path);
    default:
        // Taken by a third one in the meantime: ask again about that one.
        return ProjectLockPrompt::open(path, lock);
    }
}

} // namespace

ProjectLockPrompt::Opening ProjectLockPrompt::open(const QString& path, ProjectLock& lock)
{
    // Unlocked falls through to the end and, like a cancel, opens nothing.
    switch (lock.lock()) {
    case ProjectLock::State::Locked: return {true, {}};
    case ProjectLock::State::Unavailable: return cannotLock(path);
    case ProjectLock::State::HeldElsewhere:
        if (!Prompter::current().question(
                caption,
                QStringLiteral("工程文件“%1”已在另一个程序窗口中打开。\n\n以只读方式打开吗？").arg(path)))
            return {};
        return readOnly(QStringLiteral("此工程文件已在另一个程序窗口中打开，这里只读，修改不会保存。"));
    case ProjectLock::State::HeldByOther: return openedByOther(path, lock);
    case ProjectLock::State::Unlocked: break;
    }
    return {};
}

QString ProjectLockPrompt::refusalToWrite(const QString& path, ProjectLock& lock)
{
    switch (lock.lock()) {
    case ProjectLock::State::Locked: return {};
    case ProjectLock::State::HeldElsewhere:
        return QStringLiteral("“%1”已在另一个程序窗口中打开，不能覆盖。").arg(path);
    case ProjectLock::State::HeldByOther:
        return QStringLiteral("“%1”已由 %2，不能覆盖。").arg(path, openedBy(lock.holder()));
    case ProjectLock::State::Unavailable:
        // Worded as the failed copy it stands for: nothing is written.
        return QStringLiteral("无法复制工程文件到“%1”：无法在它所在的文件夹中建立锁文件"
                              "（文件夹不存在、只读或磁盘已满）。")
            .arg(path);
    case ProjectLock::State::Unlocked: break;
    }
    // Reached only from Unlocked, with a general refusal.
    return QStringLiteral("无法锁定“%1”，不能写入。").arg(path);
}
