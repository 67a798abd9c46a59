/*
 * Gives each running process a private temporary folder under a root, marked by an owner file
 * holding its identity. The constructor clears dead processes' folders through removeStale,
 * creates its own with QTemporaryDir and writes the owner file; the destructor empties the folder,
 * drops the owner file last and removes the folder. ofProcess keeps one such folder behind a
 * mutex, trying the user's cache root and then a per-user folder under the system temporary path.
 */
#include "data/ProcessTempFolder.h"

#include "common/AppError.h"
#include "common/ProcessIdentity.h"
#include "common/VerifiedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <mutex>
#include <unistd.h>

namespace {

// Names the process that owns the folder: its identity, written whole.
const QString ownerName = QStringLiteral("owner");
// What versions before identities left: a QLockFile.
const QString legacyLockName = QStringLiteral("owner.lock");

bool isProcessFolderName(const QString& name)
{
    // The name must match whole: "process-a1B2c3" matches, while "process-a1B2c" and
    // "process-a1B2c3.x" do not.
    static const QRegularExpression pattern(QStringLiteral("^process-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

void emptyFolderBut(const QString& folder, const QString& kept)
{
    // Hidden and system entries are included so none is left to make the final rmdir fail; a
    // symlink to a folder is removed as a link, not followed.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == kept)
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Empties a folder, then lets its owner file go and removes the folder: the owner file
// goes last, so no other process ever takes the folder for an unowned leftover while it
// still has content.
bool removeOwnedFolder(const QString& folder)
{
    emptyFolderBut(folder, ownerName);
    QFile::remove(folder + u'/' + ownerName);
    // False when anything could not be removed, so removeStale does not count that folder.
    return QDir().rmdir(folder);
}

ProcessIdentity ownerOf(const QString& folder)
{
    QFile file(folder + u'/' + ownerName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 256 bytes are read; a missing or unreadable owner file gives a default
    // ProcessIdentity, which removeStale tests with isValid.
    return ProcessIdentity::parse(QString::fromLatin1(file.read(256)));
}

// A folder of an older version: its QLockFile is taken only when its owner has ended.
bool removeLegacyFolder(const QString& folder)
{
    QLockFile lock(folder + u'/' + legacyLockName);
    lock.setStaleLockTime(0);
    // tryLock(0) does not wait: a lock that is held returns false at once and the folder is left
    // alone.
    if (!lock.tryLock(0))
        return false;
    emptyFolderBut(folder, legacyLockName);
    lock.unlock();
    QDir().rmdir(folder);
    return true;
}

QString fallbackRoot()
{
    // Keyed by user id, so two users never share it: with tempPath "/tmp" and uid 1000 this is
    // "/tmp/briefing-1000/temp/".
    return QStringLiteral("%1/briefing-%2/temp/").arg(QDir::tempPath()).arg(::getuid());
}

} // namespace

ProcessTempFolder::ProcessTempFolder(const QString& root)
{
    const QString base = QDir::cleanPath(root);
    if (!QDir().mkpath(base))
        throw AppError(QStringLiteral("无法创建临时文件夹“%1”。").arg(QDir::toNativeSeparators(base)));
    // Runs before this process's own folder exists, so it can never remove that folder.
    removeStale(base);
    QTemporaryDir dir(base + QStringLiteral("/process-XXXXXX"));
    if (!dir.isValid()) {
        throw AppError(QStringLiteral("无法在“%1”中创建临时文件夹：%2")
                           .arg(QDir::toNativeSeparators(base), dir.errorString()));
    }
    try {
        VerifiedFile::write(dir.filePath(ownerName), ProcessIdentity::current().toString().toLatin1());
    } catch (const FileError&) {
        throw AppError(QStringLiteral("无法锁定临时文件夹“%1”。").arg(QDir::toNativeSeparators(dir.path())));
    }
    // Until here a throw lets QTemporaryDir remove the new folder; only a folder whose owner file
    // was written is kept.
    dir.setAutoRemove(false);
    m_path = dir.path() + u'/';
}

ProcessTempFolder::~ProcessTempFolder()
{
    // cleanPath strips the trailing "/" that m_path keeps.
    removeOwnedFolder(QDir::cleanPath(m_path));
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
        const ProcessIdentity owner = ownerOf(folder.filePath());
        if (owner.isValid()) {
            if (!owner.isAlive() && removeOwnedFolder(folder.filePath()))
                ++removed;
            continue;
        }
        if (QFileInfo::exists(folder.filePath() + u'/' + legacyLockName)) {
            if (removeLegacyFolder(folder.filePath()))
                ++removed;
            continue;
        }
        // Made by a process that ended before it could name itself; a young one may be
        // in the making right now.
        if (folder.lastModified().secsTo(QDateTime::currentDateTime()) > 24 * 3600 &&
            QDir(folder.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
