#include "sandbox/Landlock.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Rights newer than the system's header; the values are the kernel's ABI.
constexpr quint64 fsTruncate = 1ULL << 14; // ABI 3
constexpr quint64 fsIoctlDev = 1ULL << 15; // ABI 5
constexpr quint64 netBindTcp = 1ULL << 0;  // ABI 4
constexpr quint64 netConnectTcp = 1ULL << 1;
constexpr quint64 scopeAbstractUnix = 1ULL << 0; // ABI 6
constexpr quint64 scopeSignal = 1ULL << 1;

// The ruleset attribute as ABI 6 has it; older kernels get a shorter prefix of it.
struct RulesetAttr {
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0;
    quint64 scoped = 0;
};

constexpr quint64 readRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// What a rule on a file (not a folder) may hold.
constexpr quint64 fileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                               LANDLOCK_ACCESS_FS_READ_FILE | fsTruncate | fsIoctlDev;

quint64 fsRightsOf(int abi)
{
    quint64 rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // ABI 1: bits 0 to 12
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= fsTruncate;
    if (abi >= 5)
        rights |= fsIoctlDev;
    return rights;
}

int createRuleset(const RulesetAttr* attr, size_t size, quint32 flags)
{
    return int(syscall(SYS_landlock_create_ruleset, attr, size, flags));
}

// Adds one path. One that does not exist is left out silently, one that cannot be
// added is noted in skipped: either way the sandbox stays closed over it.
void addPath(int ruleset, const QString& path, quint64 rights, QStringList& skipped)
{
    const int fd = open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            skipped << QStringLiteral("%1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode))
        rights &= fileRights;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = fd;
    if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        skipped << QStringLiteral("%1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
    close(fd);
}

} // namespace

namespace Landlock {

int abiVersion()
{
    const int abi = createRuleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : abi;
}

Outcome restrictSelf(int abi, const QStringList& readOnly, const QStringList& readWrite, bool denyTcp)
{
    Outcome outcome;
    if (abi <= 0) {
        outcome.note = QStringLiteral("the kernel has no Landlock");
        return outcome;
    }
    const quint64 all = fsRightsOf(abi);
    RulesetAttr attr;
    attr.handledAccessFs = all;
    size_t size = sizeof(quint64);
    if (abi >= 4 && denyTcp) {
        attr.handledAccessNet = netBindTcp | netConnectTcp;
        size = 2 * sizeof(quint64);
    }
    if (abi >= 6) {
        // Signals and abstract sockets reach only processes inside the same sandbox.
        attr.scoped = scopeAbstractUnix | scopeSignal;
        size = sizeof(RulesetAttr);
    }
    const int ruleset = createRuleset(&attr, size, 0);
    if (ruleset < 0) {
        outcome.note =
            QStringLiteral("landlock_create_ruleset: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return outcome;
    }
    QStringList skipped;
    for (const QString& path : readOnly)
        addPath(ruleset, path, readRights & all, skipped);
    for (const QString& path : readWrite)
        addPath(ruleset, path, all, skipped);
    if (!skipped.isEmpty())
        outcome.note = QStringLiteral("left out of the sandbox: %1").arg(skipped.join(QStringLiteral(", ")));
    if (syscall(SYS_landlock_restrict_self, ruleset, 0) == 0)
        outcome.applied = true;
    else
        outcome.note =
            QStringLiteral("landlock_restrict_self: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    close(ruleset);
    return outcome;
}

} // namespace Landlock
