#include "data/ProjectLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

namespace {

const QString lockFolderName = QStringLiteral("briefing-locks");

bool usableFolder(const QString& folder)
{
    return !folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isWritable();
}

} // namespace

ProjectLock::ProjectLock(const QString& projectPath, const QString& folder)
    : m_key(keyOf(projectPath))
{
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(m_key.toUtf8(), QCryptographicHash::Sha1).toHex());
    m_lockFile = QDir(folder.isEmpty() ? defaultFolder() : folder).filePath(hash + QStringLiteral(".lock"));
}

ProjectLock::~ProjectLock()
{
    unlock();
}

ProjectLock::State ProjectLock::lock()
{
    if (m_state == State::Locked)
        return m_state;
    if (!QDir().mkpath(QFileInfo(m_lockFile).absolutePath())) {
        m_state = State::Unavailable;
        return m_state;
    }
    m_lock = std::make_unique<QLockFile>(m_lockFile);
    // Only a dead holder makes a lock stale: a window may stay open for days.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_state = State::Locked;
        return m_state;
    }
    m_state = m_lock->error() == QLockFile::LockFailedError ? State::HeldElsewhere : State::Unavailable;
    m_lock.reset();
    return m_state;
}

void ProjectLock::unlock()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
    m_state = State::Unlocked;
}

QString ProjectLock::keyOf(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath())
                            : QDir(folder).filePath(file.fileName());
}

QString ProjectLock::defaultFolder()
{
    // Asked without XDG_RUNTIME_DIR, Qt warns and makes a folder of its own in /tmp.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() && usableFolder(QDir(runtime).filePath(lockFolderName)))
            return QDir(runtime).filePath(lockFolderName);
    }
    return QDir::temp().filePath(lockFolderName + QStringLiteral("-%1").arg(::getuid()));
}
