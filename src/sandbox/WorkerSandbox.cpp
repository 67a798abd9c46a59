#include "sandbox/WorkerSandbox.h"

#include "sandbox/Landlock.h"
#include "sandbox/SocketFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

void appendNote(QString& note, const QString& more)
{
    if (more.isEmpty())
        return;
    if (!note.isEmpty())
        note += QStringLiteral("; ");
    note += more;
}

QString home()
{
    return QDir::homePath();
}

// Threads of the process besides the calling one: Landlock leaves them unconfined.
int otherThreads()
{
    const int threads =
        int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return std::max(threads - 1, 0);
}

} // namespace

namespace WorkerSandbox {

SandboxResult applySandbox(const SandboxPolicy& policy)
{
    SandboxResult result;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        // Neither Landlock nor an unprivileged seccomp filter goes on without it.
        result.note = systemError("PR_SET_NO_NEW_PRIVS");
        return result;
    }
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves terabytes of shadow memory at start: under a limit every
    // later allocation would fail, so its builds leave the address space as it is.
    if (policy.addressSpaceBytes > 0) {
        // Soft and hard alike, so that the worker cannot raise it again; never above a
        // hard limit set by whoever started us.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        const rlim_t bytes = std::min(rlim_t(policy.addressSpaceBytes), limit.rlim_max);
        limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            appendNote(result.note, systemError("RLIMIT_AS"));
    }
#endif
    result.landlockAbi = Landlock::abiVersion();
    if (policy.filesystem) {
        if (const int others = otherThreads(); others > 0)
            appendNote(result.note,
                       QStringLiteral("%1 thread(s) started earlier stay unconfined").arg(others));
        const Landlock::Outcome outcome =
            Landlock::restrictSelf(result.landlockAbi, policy.readOnly, policy.readWrite, !policy.network);
        result.landlock = outcome.applied;
        appendNote(result.note, outcome.note);
        if (!outcome.applied)
            std::fprintf(stderr, "%s: runs without a filesystem sandbox (%s)\n",
                         qPrintable(QCoreApplication::applicationName()), qPrintable(outcome.note));
    }
    if (!policy.network) {
        const QString failure = SocketFilter::install();
        result.seccomp = failure.isEmpty();
        appendNote(result.note, failure);
    }
    return result;
}

bool limitCpuSeconds(int seconds)
{
    rusage usage{};
    rlimit current{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &current) != 0)
        return false;
    const double used = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const rlim_t soft = rlim_t(std::ceil(used)) + rlim_t(std::max(seconds, 1));
    // Only the soft limit moves: a process may raise it again for the next request up to
    // the hard one, which it could never raise back once lowered. The window's time
    // limit ends a worker that ignores SIGXCPU.
    const rlimit wanted{std::min(soft, current.rlim_max), current.rlim_max};
    return setrlimit(RLIMIT_CPU, &wanted) == 0 && soft <= current.rlim_max;
}

QStringList systemFolders()
{
    QStringList folders{
        QStringLiteral("/usr"),
        QStringLiteral("/etc"),
        QStringLiteral("/lib"),
        QStringLiteral("/lib32"),
        QStringLiteral("/lib64"),
        QStringLiteral("/libx32"),
        QStringLiteral("/bin"),
        QStringLiteral("/sbin"),
        QStringLiteral("/opt"),
        QStringLiteral("/proc"),
        QStringLiteral("/sys"),
        QStringLiteral("/dev"),
        QStringLiteral("/var/cache/fontconfig"),
        QStringLiteral("/var/lib/fontconfig"),
        // Fonts the user installed, and fontconfig's settings and cache for them.
        home() + QStringLiteral("/.fonts"),
        home() + QStringLiteral("/.local/share/fonts"),
        home() + QStringLiteral("/.config/fontconfig"),
        home() + QStringLiteral("/.cache/fontconfig"),
    };
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    return folders;
}

SandboxPolicy engineWorkerPolicy(const QString& profileFolder, const QString& tempFolder,
                                 const QString& engineFolder)
{
    SandboxPolicy policy;
    policy.readOnly = systemFolders();
    // Extensions shared by all users: Debian links them from the program folder to here.
    policy.readOnly << QStringLiteral("/var/spool/libreoffice");
    if (!engineFolder.isEmpty())
        policy.readOnly << engineFolder;
    policy.readWrite = {profileFolder, tempFolder};
    return policy;
}

SandboxPolicy parseWorkerPolicy()
{
    SandboxPolicy policy;
    policy.readOnly = systemFolders();
    return policy;
}

} // namespace WorkerSandbox
