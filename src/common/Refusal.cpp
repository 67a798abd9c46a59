/*
 * Turns a failure reported by the system, SQLite or a PostgreSQL server into one Refusal::Cause,
 * and turns a cause into the sentence shown to the user. fromErrno and fromSqlite are plain
 * lookups. fromServer tests the SQLSTATE first, then the driver's text, then Qt's own
 * classification. fromStore probes the disk when the engine reported only a generic failure, and
 * hands the probe's own error to fromErrno. sentence is where causes become words; Unknown yields
 * an empty string so that the caller keeps its own wording.
 */
#include "common/Refusal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Refusal {

// Several errno values share one cause: EACCES and EPERM both become NoAccess, and ENOSPC and
// EDQUOT both become DiskFull. Any value not listed is Unknown.
Cause fromErrno(int error)
{
    switch (error) {
    case EROFS: return Cause::ReadOnly;
    case EACCES:
    case EPERM: return Cause::NoAccess;
    case ENOSPC:
    case EDQUOT: return Cause::DiskFull;
    case EISDIR: return Cause::FolderInPlace;
    case ENOENT: return Cause::Missing;
    case ETXTBSY:
    case EBUSY: return Cause::Busy;
    default: return Cause::Unknown;
    }
}

Cause fromSqlite(int resultCode)
{
    // Masking with 0xff keeps the primary code of an extended result code. An extended code whose
    // low byte is 5, for example, is read as 5 and classed Busy.
    switch (resultCode & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Cause::Busy;
    case 8: // SQLITE_READONLY
        return Cause::ReadOnly;
    case 3:  // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return Cause::NoAccess;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return Cause::Damaged;
    case 13: // SQLITE_FULL
        return Cause::DiskFull;
    case 14: // SQLITE_CANTOPEN
        return Cause::Missing;
    default: return Cause::Unknown;
    }
}

Cause fromServer(const QString& sqlState, const QString& text, bool connectionError)
{
    // This is tested before the lost-connection tests, so a text that names both a failed login
    // and the connection is classed WrongPassword.
    if (sqlState == QLatin1String("28P01") || text.contains(QLatin1String("password authentication failed")))
        return Cause::WrongPassword;
    // 08: connection exceptions; 57P01..57P03: the server is shutting down or gone.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P")))
        return Cause::ConnectionLost;
    // clang-format off
    static const char* const lost[] = {
        "no connection to the server",
        "server closed the connection",
        "terminating connection",
        "connection to server",
        "could not receive data from server",
        "could not send data to server",
        "SSL SYSCALL error",
        "SSL connection has been closed",
        // A server that went away and is asked again.
        "Connection refused",
        "could not connect to server",
        "timeout expired",
    };
    // clang-format on
    for (const char* says : lost) {
        // Each phrase is matched anywhere in the driver's text, in any letter case; the first
        // match decides.
        if (text.contains(QLatin1String(says), Qt::CaseInsensitive))
            return Cause::ConnectionLost;
    }
    // When neither the state nor the text is known, Qt's connection-error flag decides.
    return connectionError ? Cause::ConnectionLost : Cause::Unknown;
}

Cause fromStore(const QString& folder)
{
    // A volume that reports itself read-only answers at once, with nothing written.
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.isReadOnly())
        return Cause::ReadOnly;
    // Asked of the disk itself: a small file written, synced and removed again. What
    // stops it is what stopped the engine (free space alone misleads on small disks).
    const QByteArray probe =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".store-probe-%1").arg(::getpid())));
    // O_EXCL makes the open fail rather than reuse an existing file of that name, and the process
    // id in the name keeps two running copies apart. A failed open is the answer in itself.
    const int descriptor = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fromErrno(errno);
    // The probe writes 64 KiB of zeros and then syncs them, so a full disk shows up at the write
    // or at the fsync.
    const QByteArray block(64 * 1024, '\0');
    int error = 0;
    qint64 left = block.size();
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(descriptor, block.constData(), size_t(left));
        // EINTR retries the write. A partial write loops on the bytes that are left.
        if (written < 0 && errno != EINTR)
            error = errno;
        else if (written > 0)
            left -= written;
    }
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    ::close(descriptor);
    ::unlink(probe.constData());
    // When the probe writes and syncs without error, the disk is not the reason, so the caller's
    // own sentence stands.
    return error == 0 ? Cause::Unknown : fromErrno(error);
}

QString sentence(Cause cause, const QString& file)
{
    // The file's name in quotes, or nothing when the caller does not know it.
    const QString named = file.isEmpty() ? QString() : u'“' + QDir::toNativeSeparators(file) + u'”';
    switch (cause) {
    case Cause::Unknown: return {};
    case Cause::ReadOnly:
        return QStringLiteral(
                   "文件%1是只读的，修改无法保存。请把工程另存到可写的位置，或取消文件的只读属性。")
            .arg(named);
    case Cause::DiskFull:
        return QStringLiteral("磁盘已满，修改无法保存。请清理磁盘空间后再保存；修改仍在窗口中，没有丢失。");
    case Cause::Busy: return QStringLiteral("文件%1正被其他程序使用，操作没有完成。请稍后再试。").arg(named);
    case Cause::NoAccess:
        return QStringLiteral("没有权限读写文件%1。请检查文件的权限，或把它复制到自己的文件夹后再打开。")
            .arg(named);
    case Cause::Damaged: return QStringLiteral("文件%1已损坏，或者不是本程序的文件，无法使用。").arg(named);
    case Cause::NotProject:
        // This sentence has no %1. Without a file name it opens with a demonstrative word in place
        // of the quoted name.
        return (file.isEmpty() ? QStringLiteral("这") : named) +
               QStringLiteral("不是工程文件，或文件已损坏，无法打开。");
    case Cause::OtherVersion:
        return QStringLiteral("工程文件%1属于其他版本或其他程序，无法打开。").arg(named);
    case Cause::FolderInPlace:
        // Here the path is shown without quotes, at the end of the sentence.
        return QStringLiteral("需要的是文件，这里却是一个同名文件夹：%1。请选择文件本身。")
            .arg(QDir::toNativeSeparators(file));
    case Cause::Missing: return QStringLiteral("文件%1不存在。请检查它是否被移动、改名或删除。").arg(named);
    case Cause::ProjectMissing: return QStringLiteral("工程文件%1不存在。").arg(named);
    case Cause::ConnectionLost:
        return QStringLiteral("与服务器的连接已断开，操作没有完成。请检查网络和服务器后重试。");
    case Cause::WrongPassword:
        return QStringLiteral("密码不正确，服务器拒绝了连接。请在“资源 › 素材库设置”中重新输入密码。");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace Refusal
