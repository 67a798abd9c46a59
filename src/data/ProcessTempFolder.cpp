#include "data/ProcessTempFolder.h"

#include "common/AppError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <mutex>
#include <unistd.h>

namespace {

const QString lockName = QStringLiteral("owner.lock");

bool isProcessFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^process-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

std::unique_ptr<QLockFile> lockOf(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(folder + u'/' + lockName);
    // Only an ended owner makes a lock stale, never its age: a program runs for days.
    lock->setStaleLockTime(0);
    return lock;
}

// Empties a folder whose lock we hold, lets the lock go, then removes the folder: the
// lock goes last, so no other process ever takes the folder for an unlocked leftover
// while it still has content.
void removeLockedFolder(const QString& folder, QLockFile& lock)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == lockName)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    lock.unlock();
    dir.rmdir(folder);
}

QString fallbackRoot()
{
    return QStringLiteral("%1/briefing-%2/temp/").arg(QDir::tempPath()).arg(::getuid());
}

} // namespace

ProcessTempFolder::ProcessTempFolder(const QString& root)
{
    const QString base = QDir::cleanPath(root);
    if (!QDir().mkpath(base))
        throw AppError(QStringLiteral("无法创建临时文件夹“%1”。").arg(QDir::toNativeSeparators(base)));
    removeStale(base);
    QTemporaryDir dir(base + QStringLiteral("/process-XXXXXX"));
    if (!dir.isValid()) {
        throw AppError(QStringLiteral("无法在“%1”中创建临时文件夹：%2")
                           .arg(QDir::toNativeSeparators(base), dir.errorString()));
    }
    m_lock = lockOf(dir.path());
    if (!m_lock->tryLock(0))
        throw AppError(QStringLiteral("无法锁定临时文件夹“%1”。").arg(QDir::toNativeSeparators(dir.path())));
    dir.setAutoRemove(false);
    m_path = dir.path() + u'/';
}

ProcessTempFolder::~ProcessTempFolder()
{
    removeLockedFolder(QDir::cleanPath(m_path), *m_lock);
}

namespace {

std::mutex processFolderGuard;
std::unique_ptr<ProcessTempFolder> processFolder;

} // namespace

void ProcessTempFolder::removeOfProcess()
{
    const std::lock_guard<std::mutex> locked(processFolderGuard);
    processFolder.reset();
}

const ProcessTempFolder& ProcessTempFolder::ofProcess()
{
    const std::lock_guard<std::mutex> locked(processFolderGuard);
    std::unique_ptr<ProcessTempFolder>& folder = processFolder;
    if (!folder) {
        const QString root = defaultRoot();
        try {
            if (root.isEmpty())
                throw AppError(QString());
            folder = std::make_unique<ProcessTempFolder>(root);
        } catch (const AppError&) {
            folder = std::make_unique<ProcessTempFolder>(fallbackRoot());
        }
    }
    return *folder;
}

QString ProcessTempFolder::exchangeFolder()
{
    const QString folder = ofProcess().path() + QStringLiteral("workers/");
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("无法在临时文件夹中建立文件夹“%1”。").arg(folder));
    return folder;
}

QString ProcessTempFolder::defaultRoot()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/temp/");
}

int ProcessTempFolder::removeStale(const QString& root)
{
    int removed = 0;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || !isProcessFolderName(folder.fileName()))
            continue;
        if (!QFileInfo::exists(folder.filePath() + u'/' + lockName)) {
            // Made by a process that ended before it could lock it; a young one may be
            // in the making right now.
            if (folder.lastModified().secsTo(QDateTime::currentDateTime()) > 24 * 3600 &&
                QDir(folder.filePath()).removeRecursively())
                ++removed;
            continue;
        }
        // Taking the lock succeeds only when its owner has ended.
        const std::unique_ptr<QLockFile> lock = lockOf(folder.filePath());
        if (!lock->tryLock(0))
            continue;
        removeLockedFolder(folder.filePath(), *lock);
        ++removed;
    }
    return removed;
}
