/*
 * Gives the process a mount namespace of its own and mounts size-limited tmpfs folders in it for
 * tests of a full disk. enterPrivateMounts records in namespaceProblem why setup failed, and each
 * SmallFilesystem checks that text before mounting, so enterPrivateMounts must run first; an empty
 * text means ready. The destructor detaches the mount, and fill() writes until the disk reports no
 * space.
 */
#include "support/FullDisk.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Starts non-empty, so a SmallFilesystem made without enterPrivateMounts() reports why it is not
// mounted.
QString namespaceProblem = QStringLiteral("enterPrivateMounts() was not called");

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int file = ::open(path, O_WRONLY);
    if (file < 0)
        return false;
    // A short write counts as a failure.
    const bool written = ::write(file, text.constData(), size_t(text.size())) == text.size();
    ::close(file);
    return written;
}

QString lastError(const char* step)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void enterPrivateMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root needs only a new mount namespace; any other user also takes a user namespace, inside
    // which it may mount.
    if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWNS | CLONE_NEWUSER) != 0) {
        namespaceProblem = lastError("unshare");
        return;
    }
    if (uid != 0) {
        // setgroups must be denied before an unprivileged process may write gid_map; each map
        // makes the outer id root inside, e.g. uid 1000 gives "0 1000 1".
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1")) {
            namespaceProblem = lastError("id map");
            return;
        }
    }
    // Mounts made here must not travel back to the namespace we came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        namespaceProblem = lastError("private mounts");
        return;
    }
    namespaceProblem.clear();
}

SmallFilesystem::SmallFilesystem(qint64 bytes)
{
    if (!namespaceProblem.isEmpty()) {
        m_reason = QStringLiteral("no mount namespace of our own (%1)").arg(namespaceProblem);
        return;
    }
    // For the default of 64 KiB this gives size=65536.
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = lastError("mount tmpfs");
        return;
    }
    m_mounted = true;
}

SmallFilesystem::~SmallFilesystem()
{
    // Runs before m_dir is destroyed, so the folder is unmounted before QTemporaryDir removes it;
    // MNT_DETACH lets the mount go even while files on it are open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallFilesystem::fill()
{
    const int file = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                            O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return false;
    const QByteArray block(4096, 'x');
    // Whole blocks first, then single bytes for whatever is left.
    for (qsizetype size : {qsizetype(4096), qsizetype(1)}) {
        while (::write(file, block.constData(), size_t(size)) == size) {
        }
    }
    // errno comes from the failing single-byte write, the last call in the loop, so only running
    // out of space counts as full.
    const bool full = errno == ENOSPC;
    ::close(file);
    return full;
}
