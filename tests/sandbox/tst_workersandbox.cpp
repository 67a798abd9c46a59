/*
 * Runs the sandbox_probe program as a child process with chosen sandbox options and actions, then
 * checks its printed answers: which files it may read or write, which sockets and system calls are
 * refused, how the address space and CPU limits end an allocation or the process, and whether the
 * document engine still works inside its own sandbox. runProbe starts the probe with HOME and the
 * XDG folders pointed into a temporary root, and collects the "sandbox" line plus one answer per
 * action, keyed by the action text. initTestCase must run first. It builds the folders and the
 * secret file, and reads the Landlock ABI that requireLandlock checks.
 */
#include "sandbox/WorkerSandbox.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/WordFixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// One run of the probe: the sandbox line and each action's answer.
struct ProbeRun {
    // The whole "sandbox ..." line. It stays empty when the probe ran with --none or died before
    // applying its sandbox.
    QString sandbox;
    // Keyed by the text before the first space, which is the action itself. An action the probe
    // never answered has no entry, and a repeated action keeps only its last answer.
    QMap<QString, QString> answers;
    QProcess::ExitStatus status = QProcess::NormalExit;
    // When the probe crashed, cpuLimitEndsTheWorker reads this as the number of the signal that
    // ended it.
    int exitCode = 0;
    // Standard error of the probe, used only to explain failed checks.
    QString errors;
};

} // namespace

class TestWorkerSandbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void filesystemView_data();
    void filesystemView();
    void sockets_data();
    void sockets();
    void addressSpace_data();
    void addressSpace();
    void earlierThreadsAreNamed();
    void cpuLimitEndsTheWorker();
    void engineWorksInItsSandbox();

private:
    ProbeRun runProbe(const QStringList& options, const QStringList& actions);
    void requireLandlock();

    // Holds home, readable, writable and elsewhere, all created in initTestCase.
    QTemporaryDir m_root;
    QString m_home;
    QString m_secret;
    // Zero means no Landlock ABI was reported, which makes requireLandlock skip.
    int m_abi = 0;
};

// The --none run only proves the probe starts and exits normally. The run with an empty policy
// applies the default sandbox, whose line carries "abi=N". Without that field the whole test case
// fails here.
void TestWorkerSandbox::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_home = m_root.filePath(QStringLiteral("home"));
    m_secret = m_home + QStringLiteral("/secret.txt");
    for (const char* folder : {"home", "readable", "writable", "elsewhere"})
        QVERIFY(QDir(m_root.path()).mkpath(QLatin1String(folder)));
    // The secret is the file every confined row must fail to read; its existence makes a refusal
    // mean the sandbox and not a missing file.
    writeFile(m_secret, "the user's own text\n");
    writeFile(m_root.filePath(QStringLiteral("readable/note.txt")), "readable\n");
    const ProbeRun run = runProbe({QStringLiteral("--none")}, {});
    QCOMPARE(run.status, QProcess::NormalExit);
    const ProbeRun confined = runProbe({}, {});
    const QRegularExpressionMatch abi =
        QRegularExpression(QStringLiteral("abi=(\\d+)")).match(confined.sandbox);
    QVERIFY2(abi.hasMatch(), qPrintable(confined.sandbox + confined.errors));
    m_abi = abi.captured(1).toInt();
}

// The "--" is always appended, so no action is ever taken for an option value. HOME and the XDG
// folders point into m_home, so anything the probe or its engine keeps in the home lands in the
// temporary tree beside the secret.
ProbeRun TestWorkerSandbox::runProbe(const QStringList& options, const QStringList& actions)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SANDBOX_PROBE), options + QStringList{QStringLiteral("--")} + actions);
    ProbeRun run;
    // After 180 s the probe is killed; its status then reads CrashExit and any unanswered actions
    // are absent.
    if (!probe.waitForFinished(180000)) {
        probe.kill();
        probe.waitForFinished();
    }
    run.status = probe.exitStatus();
    run.exitCode = probe.exitCode();
    run.errors = QString::fromUtf8(probe.readAllStandardError());
    // Lines other than the sandbox line split at their first space, so "read:/x fail Permission
    // denied" stores "fail Permission denied" under "read:/x".
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("sandbox ")))
            run.sandbox = line;
        else if (!line.isEmpty())
            run.answers.insert(line.section(u' ', 0, 0), line.section(u' ', 1));
    }
    return run;
}

void TestWorkerSandbox::requireLandlock()
{
    if (m_abi == 0)
        QSKIP("This kernel has no Landlock: workers run without a filesystem sandbox here.");
}

// The custom policy opens /usr and readable for reading and writable for writing, and nothing
// else. The --no-fs row is the control: without the filesystem sandbox the secret is readable, so
// a refusal in the other rows comes from the sandbox.
void TestWorkerSandbox::filesystemView_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("allowed");

    const QString root = m_root.path();
    const QStringList custom{QStringLiteral("--ro"), QStringLiteral("/usr"),
                             QStringLiteral("--ro"), root + QStringLiteral("/readable"),
                             QStringLiteral("--rw"), root + QStringLiteral("/writable")};
    const QString secret = QStringLiteral("read:") + m_secret;
    QTest::newRow("unconfined reads the home") << QStringList{QStringLiteral("--no-fs")} << secret << true;
    QTest::newRow("confined cannot read the home") << custom << secret << false;
    QTest::newRow("confined cannot list the home") << custom << QStringLiteral("read:") + m_home << false;
    QTest::newRow("system stays readable")
        << custom << QStringLiteral("read:/usr/include/linux/landlock.h") << true;
    QTest::newRow("read-only folder readable")
        << custom << QStringLiteral("read:%1/readable/note.txt").arg(root) << true;
    QTest::newRow("read-only folder not writable")
        << custom << QStringLiteral("write:%1/readable/new.txt").arg(root) << false;
    QTest::newRow("read-write folder writable")
        << custom << QStringLiteral("write:%1/writable/new.txt").arg(root) << true;
    QTest::newRow("home not writable")
        << custom << QStringLiteral("write:%1/planted.txt").arg(m_home) << false;
    QTest::newRow("other folder not writable")
        << custom << QStringLiteral("write:%1/elsewhere/new.txt").arg(root) << false;
    QTest::newRow("system not writable, root or not")
        << custom << QStringLiteral("write:/usr/local/sandbox-probe.txt") << false;
    const QStringList parse{QStringLiteral("--parse")};
    QTest::newRow("parse worker reads the system")
        << parse << QStringLiteral("read:/etc/fonts/fonts.conf") << true;
    QTest::newRow("parse worker cannot read the home") << parse << secret << false;
    QTest::newRow("parse worker writes nothing")
        << parse << QStringLiteral("write:%1/writable/parse.txt").arg(root) << false;
}

// Landlock is needed only when the filesystem sandbox is on; the --no-fs control runs on any
// kernel.
void TestWorkerSandbox::filesystemView()
{
    QFETCH(QStringList, options);
    QFETCH(QString, action);
    QFETCH(bool, allowed);
    if (!options.contains(QStringLiteral("--no-fs")))
        requireLandlock();
    const QString target = action.section(u':', 1);
    const bool writes = action.startsWith(QStringLiteral("write:"));

    // Every file written here is new, so whatever the probe leaves behind is its own.
    if (writes)
        QVERIFY(!QFileInfo::exists(target));

    const ProbeRun run = runProbe(options, {action});
    // The file is removed before any comparison, so a failing row leaves nothing behind for the
    // next row's existence check.
    const bool written = writes && QFileInfo::exists(target);
    if (written)
        QFile::remove(target);
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.answers.contains(action), qPrintable(run.errors));
    const QString answer = run.answers.value(action);
    if (allowed)
        QVERIFY2(answer.startsWith(QStringLiteral("ok")), qPrintable(answer));
    else // refused by the sandbox, not missing: every file read here exists
        QCOMPARE(answer, QStringLiteral("fail Permission denied"));
    // A write must leave a file exactly when it is allowed, besides the probe's own answer.
    if (writes)
        QCOMPARE(written, allowed);
    if (!options.contains(QStringLiteral("--no-fs")))
        QVERIFY2(run.sandbox.contains(QStringLiteral("landlock=1")), qPrintable(run.sandbox));
}

// Every row uses --no-fs, so the seccomp filter is the only confinement in play. Refused sockets
// must fail with "Permission denied", while io_uring and the 32-bit table must look absent, with
// "Function not implemented".
void TestWorkerSandbox::sockets_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");

    const QStringList closed{QStringLiteral("--no-fs")};
    QTest::newRow("inet refused") << closed << QStringLiteral("socket:inet")
                                  << QStringLiteral("fail Permission denied");
    QTest::newRow("inet6 refused") << closed << QStringLiteral("socket:inet6")
                                   << QStringLiteral("fail Permission denied");
    QTest::newRow("unix allowed") << closed << QStringLiteral("socket:unix") << QStringLiteral("ok");
    const QString unsupported = QStringLiteral("fail Function not implemented");
    QTest::newRow("io_uring refused") << closed << QStringLiteral("uring") << unsupported;
#if defined(__x86_64__)
    // The 32-bit table would reach socketcall() past the filter.
    QTest::newRow("32-bit system calls refused") << closed << QStringLiteral("legacy") << unsupported;
    // With --net the filter is not installed, so the same 32-bit call succeeds; this shows that
    // the refusal in the row above comes from the filter.
    QTest::newRow("32-bit system calls without the filter")
        << QStringList{QStringLiteral("--no-fs"), QStringLiteral("--net")} << QStringLiteral("legacy")
        << QStringLiteral("ok");
#endif
    QTest::newRow("inet allowed when the policy says so")
        << QStringList{QStringLiteral("--no-fs"), QStringLiteral("--net")} << QStringLiteral("socket:inet")
        << QStringLiteral("ok");
}

void TestWorkerSandbox::sockets()
{
    QFETCH(QStringList, options);
    QFETCH(QString, action);
    QFETCH(QString, answer);

    const ProbeRun run = runProbe(options, {action});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.answers.value(action), answer);
    // The sandbox line reports seccomp=1 exactly when --net is absent, so a policy with network
    // installs no filter at all.
    QCOMPARE(run.sandbox.contains(QStringLiteral("seccomp=1")), !options.contains(QStringLiteral("--net")));
}

// Under the 512 MiB limit set in addressSpace, 64 MB fits and prints "ok 1", the filled byte read
// back; 1024 MB and 65536 MB must fail as bad_alloc and not kill the probe.
void TestWorkerSandbox::addressSpace_data()
{
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<QString>("answer");

    QTest::newRow("within the limit") << QStringLiteral("64") << QStringLiteral("ok 1");
    QTest::newRow("past the limit") << QStringLiteral("1024") << QStringLiteral("bad_alloc");
    QTest::newRow("far past the limit") << QStringLiteral("65536") << QStringLiteral("bad_alloc");
}

void TestWorkerSandbox::addressSpace()
{
    QFETCH(QString, megabytes);
    QFETCH(QString, answer);

#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer builds apply no address space limit (its shadow memory needs terabytes).");
#endif
    const QString action = QStringLiteral("alloc:") + megabytes;
    const ProbeRun run =
        runProbe({QStringLiteral("--no-fs"), QStringLiteral("--as"), QString::number(512LL << 20)}, {action});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.answers.value(action), answer);
}

// Landlock cannot reach threads that run already: the result says so.
void TestWorkerSandbox::earlierThreadsAreNamed()
{
    requireLandlock();
    // Without --thread, the sandbox line must name no unconfined thread; with it, the detached
    // thread started before the sandbox must be counted as exactly one.
    const ProbeRun alone = runProbe({QStringLiteral("--ro"), QStringLiteral("/usr")}, {});
    QVERIFY2(!alone.sandbox.contains(QStringLiteral("unconfined")), qPrintable(alone.sandbox));
    const ProbeRun threaded =
        runProbe({QStringLiteral("--thread"), QStringLiteral("--ro"), QStringLiteral("/usr")}, {});
    QVERIFY2(threaded.sandbox.contains(QStringLiteral("1 thread(s) started earlier stay unconfined")),
             qPrintable(threaded.sandbox));
}

void TestWorkerSandbox::cpuLimitEndsTheWorker()
{
    // cpu:1 asks for a one-second CPU limit and then spins. The answer must be missing, because
    // the probe prints only after the loop and must die first. Either SIGXCPU or SIGKILL counts as
    // the limit ending it.
    const ProbeRun run = runProbe({QStringLiteral("--no-fs")}, {QStringLiteral("cpu:1")});
    QVERIFY2(!run.answers.contains(QStringLiteral("cpu:1")),
             qPrintable(run.answers.value(QStringLiteral("cpu:1"))));
    QCOMPARE(run.status, QProcess::CrashExit);
    QVERIFY2(run.exitCode == SIGXCPU || run.exitCode == SIGKILL, qPrintable(QString::number(run.exitCode)));
}

// The profile and temp folders lie under the confined home's .cache, where --engine makes them
// writable. The fixtures are converted outside the sandbox, and then one probe run opens, inserts,
// saves and exports them. In that same run, after the engine has worked, it tries the secret,
// which must still be refused. The peak address space is only logged, not checked.
void TestWorkerSandbox::engineWorksInItsSandbox()
{
    requireLandlock();
    useTestEngineProfile();
    const QString cache = m_home + QStringLiteral("/.cache/briefing");
    const QString profile = cache + QStringLiteral("/worker-profile");
    const QString temp = cache + QStringLiteral("/temp/process-probe1");
    QVERIFY(QDir().mkpath(profile));
    QVERIFY(QDir().mkpath(temp));
    const QByteArray body =
        WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("施工技术交底")));
    const QByteArray inserted =
        WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("插入的材料")));
    writeFile(temp + QStringLiteral("/in.docx"), WordFixtures::convert(body));
    writeFile(temp + QStringLiteral("/insert.docx"), WordFixtures::convert(inserted));
    writeFile(temp + QStringLiteral("/in.doc"), WordFixtures::convert(body, QStringLiteral("doc")));

    const QString engine = QStringLiteral("engine:") + temp;
    const QString secret = QStringLiteral("read:") + m_secret;
    const ProbeRun run =
        runProbe({QStringLiteral("--engine"), profile, temp}, {engine, secret, QStringLiteral("peak")});
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.sandbox.contains(QStringLiteral("landlock=1")), qPrintable(run.sandbox));
    QVERIFY2(run.answers.value(engine).startsWith(QStringLiteral("ok")),
             qPrintable(run.answers.value(engine) + u'\n' + run.errors));
    QVERIFY(readFile(temp + QStringLiteral("/out.pdf")).startsWith("%PDF"));
    QVERIFY(readFile(temp + QStringLiteral("/old.pdf")).startsWith("%PDF"));
    QVERIFY(!readFile(temp + QStringLiteral("/out.docx")).isEmpty());
    QCOMPARE(run.answers.value(secret), QStringLiteral("fail Permission denied"));
    qInfo("%s; engine %s; address space at most %s", qPrintable(run.sandbox),
          qPrintable(run.answers.value(engine)), qPrintable(run.answers.value(QStringLiteral("peak"))));
}

QTEST_MAIN(TestWorkerSandbox)
#include "tst_workersandbox.moc"
