// Applies a sandbox to itself, then tries what its command line names and prints one
// line per attempt, for tst_workersandbox to read.
//
//   sandbox_probe [--engine PROFILE TEMP | --parse | --ro PATH | --rw PATH | --as BYTES
//                  | --net | --no-fs | --none | --thread]... -- ACTION...
//
// Actions: read:PATH write:PATH socket:inet socket:inet6 socket:unix legacy uring
// alloc:MB cpu:SECONDS peak
// engine:FOLDER (FOLDER/in.docx, FOLDER/in.doc and FOLDER/insert.docx become
// FOLDER/out.docx and FOLDER/out.pdf).

#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "sandbox/WorkerSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/io_uring.h>
#include <new>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each line is flushed at once, so answers printed before the CPU limit kills the process still
// reach the test reading standard output.
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Reads errno, so it must be called straight after the failing call. It prints text such as "fail
// Permission denied", which the tests compare word for word.
QString failure()
{
    return QStringLiteral("fail %1").arg(QString::fromLocal8Bit(strerror(errno)));
}

// Only the first 40 bytes are echoed after "ok", trimmed. An open failure is reported with QFile's
// own error string rather than strerror.
QString readFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("fail ") + file.errorString();
    return QStringLiteral("ok ") + QString::fromUtf8(file.readAll().left(40)).trimmed();
}

// Success needs the open, all 8 bytes written and a successful flush; a short write or a failed
// flush is reported as a failure too.
QString writeFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("written\n") != 8 || !file.flush())
        return QStringLiteral("fail ") + file.errorString();
    return QStringLiteral("ok");
}

// Any kind other than "inet" or "inet6" selects AF_UNIX. The descriptor is closed at once, since
// only whether creation is permitted is reported.
QString openSocket(const QString& kind)
{
    const int domain = kind == u"inet" ? AF_INET : kind == u"inet6" ? AF_INET6 : AF_UNIX;
    const int fd = socket(domain, SOCK_STREAM, 0);
    if (fd < 0)
        return failure();
    close(fd);
    return QStringLiteral("ok");
}

// Raw system calls return the negated error number instead of setting errno; a result of -EPERM
// sets errno to EPERM, so failure() can print its message.
QString returned(long result)
{
    if (result >= 0)
        return QStringLiteral("ok");
    errno = int(-result);
    return failure();
}

// getpid through the 32-bit system call table, which a filter must not leave open.
QString legacyCall()
{
#if defined(__x86_64__)
    long result = 0;
    // The call number goes in eax and the result comes back in eax, negative on failure, so it
    // goes through returned() rather than reading errno.
    __asm__ volatile("int $0x80" : "=a"(result) : "a"(20L) : "memory");
    return returned(result);
#else
    return QStringLiteral("unsupported");
#endif
}

// Asks for a 4-entry ring. Here syscall() sets errno and returns -1 on failure, so failure() reads
// errno directly, unlike the raw 32-bit path.
QString setUpRing()
{
    io_uring_params params{};
    const long fd = syscall(__NR_io_uring_setup, 4, &params);
    if (fd >= 0)
        close(int(fd));
    return fd >= 0 ? QStringLiteral("ok") : failure();
}

// megabytes << 20 gives bytes, so 64 becomes 67108864. Filling with 1 writes every byte, and the
// middle byte read back makes success print "ok 1". An allocation refused by an address-space
// limit arrives as bad_alloc and becomes an answer instead of ending the probe.
QString allocate(qint64 megabytes)
{
    try {
        std::vector<char> block(size_t(megabytes) << 20, 1);
        return QStringLiteral("ok %1").arg(int(block[block.size() / 2]));
    } catch (const std::bad_alloc&) {
        return QStringLiteral("bad_alloc");
    }
}

// Spins for up to 30 s of wall time; the CPU limit is meant to end it long before.
QString spin(int seconds)
{
    // If the limit cannot be set, the spin is skipped. That way the test sees the reason rather
    // than a 30 s run. The volatile counter keeps the loop from being removed, and "survived"
    // means the limit did not end the process.
    if (!WorkerSandbox::limitCpuSeconds(seconds))
        return QStringLiteral("limit not set");
    QElapsedTimer timer;
    timer.start();
    volatile quint64 counter = 0;
    while (timer.elapsed() < 30000)
        counter = counter + 1;
    return QStringLiteral("survived");
}

// The steps run in order: open in.docx, insert insert.docx, save out.docx, export out.pdf, then
// open in.doc and export old.pdf. The first exception ends the chain and becomes the answer. The
// milliseconds cover both documents.
QString useEngine(const QString& folder)
{
    try {
        QElapsedTimer timer;
        timer.start();
        OfficeDocument document(folder + QStringLiteral("/in.docx"));
        document.insertFile(folder + QStringLiteral("/insert.docx"));
        document.saveAs(folder + QStringLiteral("/out.docx"));
        document.exportPdf(folder + QStringLiteral("/out.pdf"));
        OfficeDocument old(folder + QStringLiteral("/in.doc"));
        old.exportPdf(folder + QStringLiteral("/old.pdf"));
        return QStringLiteral("ok %1 ms").arg(timer.elapsed());
    } catch (const std::exception& error) {
        return QStringLiteral("fail ") + QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("fail engine");
    }
}

// The kernel's VmPeak line gives the largest virtual size the process reached. mid(7) drops the
// "VmPeak:" label, leaving e.g. "ok 123456 kB".
QString peakAddressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("fail ") + status.errorString();
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return QStringLiteral("ok ") + QString::fromLatin1(line.mid(7).simplified());
    }
    return QStringLiteral("fail no VmPeak");
}

// The action splits at its first colon only, so "read:/a:b" reads "/a:b". Verbs that take no
// argument ignore it, and an unknown verb answers "unknown".
QString attempt(const QString& action)
{
    const QString verb = action.section(u':', 0, 0);
    const QString argument = action.section(u':', 1);
    if (verb == u"read")
        return readFileAt(argument);
    if (verb == u"write")
        return writeFileAt(argument);
    if (verb == u"socket")
        return openSocket(argument);
    if (verb == u"alloc")
        return allocate(argument.toLongLong());
    if (verb == u"cpu")
        return spin(argument.toInt());
    if (verb == u"engine")
        return useEngine(argument);
    if (verb == u"legacy")
        return legacyCall();
    if (verb == u"uring")
        return setUpRing();
    if (verb == u"peak")
        return peakAddressSpace();
    return QStringLiteral("unknown");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    SandboxPolicy policy;
    // Only --none clears this; the probe then applies no sandbox and prints no sandbox line.
    bool confine = true;
    // Options are taken in order up to "--". --engine and --parse replace the whole policy, so a
    // --ro given before them is lost, while one given after them is added. An option missing its
    // value is consumed and ignored.
    while (!arguments.isEmpty() && arguments.constFirst() != u"--") {
        const QString option = arguments.takeFirst();
        if (option == u"--engine" && arguments.size() >= 2) {
            const QString profile = arguments.takeFirst();
            const QString temp = arguments.takeFirst();
            // LibreOffice keeps its scratch files in TMPDIR; its dconf settings layer
            // wants a folder in XDG_RUNTIME_DIR (else in ~/.cache).
            qputenv("TMPDIR", QFile::encodeName(temp));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp));
            // programFolder() is read only after configure has run with this profile and the
            // TMPDIR and XDG_RUNTIME_DIR just set.
            DocumentEngine::instance().configure({}, profile);
            policy =
                WorkerSandbox::engineWorkerPolicy(profile, temp, DocumentEngine::instance().programFolder());
        } else if (option == u"--parse") {
            policy = WorkerSandbox::parseWorkerPolicy();
        } else if (option == u"--ro" && !arguments.isEmpty()) {
            // Paths accumulate, so several --ro or --rw options together widen the view.
            policy.readOnly << arguments.takeFirst();
        } else if (option == u"--rw" && !arguments.isEmpty()) {
            policy.readWrite << arguments.takeFirst();
        } else if (option == u"--as" && !arguments.isEmpty()) {
            policy.addressSpaceBytes = arguments.takeFirst().toLongLong();
        } else if (option == u"--net") {
            policy.network = true;
        } else if (option == u"--no-fs") {
            policy.filesystem = false;
        } else if (option == u"--none") {
            confine = false;
        } else if (option == u"--thread") {
            // A thread that exists before the sandbox, as a started engine's would.
            std::thread([] { pause(); }).detach();
        }
    }
    // Drops the "--" separator. Without one, the loop has consumed everything and no action runs.
    if (!arguments.isEmpty())
        arguments.removeFirst();

    if (confine) {
        QElapsedTimer timer;
        timer.start();
        // The sandbox is applied before any action, so every action runs confined. nsecsElapsed
        // divided by 1000 reports the cost in microseconds.
        const SandboxResult result = WorkerSandbox::applySandbox(policy);
        const qint64 cost = timer.nsecsElapsed();
        say(QStringLiteral("sandbox landlock=%1 abi=%2 seccomp=%3 us=%4 note=%5")
                .arg(int(result.landlock))
                .arg(result.landlockAbi)
                .arg(int(result.seccomp))
                .arg(cost / 1000)
                .arg(result.note));
    }
    // Each line is the action, a space and its answer, e.g. "socket:inet fail Permission denied";
    // runProbe splits it at that first space.
    for (const QString& action : std::as_const(arguments))
        say(action + u' ' + attempt(action));
    DocumentEngine::endProcess(0);
}
