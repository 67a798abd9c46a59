/*
 * Writes whole files through QSaveFile or a rename, checks the result on disk, and turns every
 * failure into a FileError. write, writeUnsynced and copy share one path: openTarget rules out a
 * folder at the path or a missing parent folder and opens the temporary file, and writeAll loops
 * over raw write(). finish then syncs, compares the temporary file's size with the bytes written,
 * commits, compares again at the final path and syncs the folder. moveOver does the same for a
 * file another writer made, renaming it itself. failWrite builds the message, and from an errno
 * also the Chinese reason and a Refusal cause.
 */
#include "common/VerifiedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Message templates: the native path goes into %1 and the reason into %2.
const QString writeFailed = QStringLiteral("无法写入文件“%1”：%2");
const QString readFailed = QStringLiteral("无法读取文件“%1”：%2");

// The user reads the reason, so the common ones are said in Chinese.
QString reasonOf(int error)
{
    // Any unlisted error falls back to the C library's message, decoded from the local encoding.
    switch (error) {
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("超出了磁盘配额");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case EIO: return QStringLiteral("磁盘读写出错");
    case ENOENT: return QStringLiteral("文件夹不存在");
    case EISDIR: return QStringLiteral("同名的文件夹已经存在");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The cause stays Unknown for reasons that are not an errno, such as a wrong size on disk.
[[noreturn]] void failWrite(const QString& path, const QString& reason,
                            Refusal::Cause cause = Refusal::Cause::Unknown)
{
    throw FileError(writeFailed.arg(QDir::toNativeSeparators(path), reason), path, reason, cause);
}

[[noreturn]] void failWrite(const QString& path, int error)
{
    // For example, ENOSPC gives the reason 磁盘空间不足 and the cause DiskFull.
    failWrite(path, reasonOf(error), Refusal::fromErrno(error));
}

// Why a file cannot be created at path, when that can be told before trying.
QString obstacleAt(const QString& path)
{
    // A folder at the path gets the EISDIR reason and a missing parent folder gets the ENOENT
    // reason, both before QSaveFile tries. Other obstacles are left to the open itself.
    const QFileInfo target(path);
    if (target.isDir())
        return reasonOf(EISDIR);
    if (!target.absoluteDir().exists())
        return reasonOf(ENOENT);
    return {};
}

void writeAll(int descriptor, const char* data, qint64 size, const QString& path)
{
    // write() may accept fewer bytes than asked, so the loop advances by what was taken until size
    // reaches zero. EINTR retries the same bytes; any other error throws.
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failWrite(path, errno);
        }
        data += written;
        size -= written;
    }
}

void syncDescriptor(int descriptor, const QString& path)
{
    // EINTR retries the sync. Any other error throws before commit, so path keeps its old file.
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR)
            failWrite(path, errno);
    }
}

// A crash after the rename must not bring back the old name's content.
void syncFolderOf(const QString& path)
{
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    // A folder that cannot be opened is skipped quietly, because the file itself was synced
    // already.
    if (folder < 0)
        return;
    ::fsync(folder); // some file systems cannot sync a folder; the file itself is synced
    ::close(folder);
}

qint64 sizeOnDisk(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return status.st_size;
}

void checkSize(const QString& path, qint64 expected)
{
    // A missing file gives -1, which never equals an expected size, so a missing file throws as
    // well.
    const qint64 size = sizeOnDisk(path);
    if (size != expected) {
        failWrite(path, QStringLiteral("写入后文件大小为 %1 字节，应为 %2 字节").arg(size).arg(expected));
    }
}

// Opens the hidden file that QSaveFile writes beside path.
void openTarget(QSaveFile& file, const QString& path)
{
    const QString obstacle = obstacleAt(path);
    if (!obstacle.isEmpty())
        failWrite(path, obstacle);
    // Opened unbuffered because writeAll writes to the descriptor directly, and nothing should
    // wait in QSaveFile's own buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWrite(path, file.errorString());
}

enum class Sync { toDisk, no };

// Syncs what was written, checks its size, then renames it over path and checks
// the file that is now there. The checks before the rename keep the old file on failure.
void finish(QSaveFile& file, const QString& path, qint64 expected, Sync sync = Sync::toDisk)
{
    if (sync == Sync::toDisk)
        syncDescriptor(file.handle(), path);
    // fstat reads the temporary file while it is still open. A short file is caught before commit,
    // so the file already at path is kept.
    struct stat status;
    if (::fstat(file.handle(), &status) != 0)
        failWrite(path, errno);
    if (status.st_size != expected)
        failWrite(path,
                  QStringLiteral("写入后文件大小为 %1 字节，应为 %2 字节").arg(status.st_size).arg(expected));
    // commit renames the temporary file over path.
    if (!file.commit())
        failWrite(path, file.errorString());
    // The size is checked again under the final name, after the rename.
    checkSize(path, expected);
    if (sync == Sync::toDisk)
        syncFolderOf(path);
}

} // namespace

namespace VerifiedFile {

void write(const QString& path, const QByteArray& bytes)
{
    // If anything throws before commit, the uncommitted QSaveFile is discarded when it goes out of
    // scope, and path is left unchanged.
    QSaveFile file(path);
    openTarget(file, path);
    writeAll(file.handle(), bytes.constData(), bytes.size(), path);
    finish(file, path, bytes.size());
}

void writeUnsynced(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    openTarget(file, path);
    writeAll(file.handle(), bytes.constData(), bytes.size(), path);
    finish(file, path, bytes.size(), Sync::no);
}

void copy(const QString& from, const QString& to)
{
    QFile source(from);
    // Read failures use the readFailed template and leave the cause Unknown.
    if (!source.open(QIODevice::ReadOnly)) {
        const QString reason = source.errorString();
        throw FileError(readFailed.arg(QDir::toNativeSeparators(from), reason), from, reason);
    }
    QSaveFile target(to);
    openTarget(target, to);
    qint64 total = 0;
    QByteArray chunk;
    // The file is copied in 1 MiB chunks. An empty read ends the loop, either at end of file or on
    // an error; the check just below tells the two apart.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        writeAll(target.handle(), chunk.constData(), chunk.size(), to);
        total += chunk.size();
    }
    if (source.error() != QFileDevice::NoError) {
        const QString reason = source.errorString();
        throw FileError(readFailed.arg(QDir::toNativeSeparators(from), reason), from, reason);
    }
    // total counts the bytes actually read, so the size checks compare against what the source
    // gave.
    finish(target, to, total);
}

void moveOver(const QString& written, const QString& target)
{
    const QByteArray writtenName = QFile::encodeName(written);
    qint64 size = -1;
    // Every failure up to and including the rename removes written before rethrowing. target is
    // untouched until the rename succeeds.
    try {
        size = sizeOnDisk(written);
        if (size < 0)
            failWrite(target, QStringLiteral("没有生成文件"));
        if (size == 0)
            failWrite(target, QStringLiteral("生成的文件是空的"));
        // The file is opened read-only just to fsync the other writer's data; the descriptor is
        // closed on both the success path and the failure path.
        const int descriptor = ::open(writtenName.constData(), O_RDONLY);
        if (descriptor < 0)
            failWrite(target, errno);
        try {
            syncDescriptor(descriptor, target);
        } catch (...) {
            ::close(descriptor);
            throw;
        }
        ::close(descriptor);
        const QString obstacle = obstacleAt(target);
        if (!obstacle.isEmpty())
            failWrite(target, obstacle);
        // std::rename replaces target in one step on a POSIX file system.
        if (std::rename(writtenName.constData(), QFile::encodeName(target).constData()) != 0)
            failWrite(target, errno);
    } catch (...) {
        ::unlink(writtenName.constData());
        throw;
    }
    // This check is outside the try: written has already become target, so nothing is unlinked if
    // the check fails.
    checkSize(target, size);
    syncFolderOf(target);
}

} // namespace VerifiedFile
