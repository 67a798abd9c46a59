// A process is named by pid, start time and boot: a reused pid is not the process
// that made a record. Checked on the identity itself and on every kind of record that
// names a process, with real child processes.
#include "common/ProcessIdentity.h"
#include "data/ProcessTempFolder.h"
#include "data/RecoveryCopies.h"
#include "frame/DocumentEngine.h"
#include "generation/GenerationJournal.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The same test binary is started again with one of these flags to act as a child process; main
// chooses the mode from argv.
const char waitFlag[] = "--wait";
const char profileFlag[] = "--make-profile";

// The child: holds a QLockFile at path if one is given (as versions before identities
// did), says it is ready and waits until its input ends or it is killed.
int waitForEnd(const char* lockPath)
{
    // The lock lives until the function returns. A kill leaves the lock file behind, as a crash
    // would.
    std::unique_ptr<QLockFile> lock;
    if (lockPath) {
        lock = std::make_unique<QLockFile>(QString::fromLocal8Bit(lockPath));
        // Exit code 1 without "ready" makes startChild return nullptr, so the row fails instead of
        // running without the lock.
        if (!lock->tryLock(0))
            return 1;
    }
    // The parent reads this line before it uses the child, so the lock is always held by then.
    std::printf("ready\n");
    std::fflush(stdout);
    // The child ends only when its standard input closes, as from closeWriteChannel, or when it is
    // killed.
    while (std::getchar() != EOF) {
    }
    return 0;
}

// The child that starts the engine's way of making its profile, which removes the
// profiles of ended processes under the temporary folder (TMPDIR).
int makeProfile()
{
    // The comma operator runs the call and then returns 0 as the exit code.
    return DocumentEngine::instance().useProcessProfile(), 0;
}

// A /proc/PID/stat line whose command name is comm and whose start time is start.
QByteArray statLine(const QByteArray& comm, quint64 start)
{
    // Builds fields 1 to 52. Field 22, the start time in /proc/PID/stat, gets start, and every
    // other field n gets n*10. For statLine("bash", 1), this gives "... 210 1 230 ...".
    QByteArray line = "4242 (" + comm + ") S";
    for (int field = 4; field <= 52; ++field)
        line += ' ' + (field == 22 ? QByteArray::number(start) : QByteArray::number(field * 10));
    return line + '\n';
}

// The PidOnly variants are records written with only a pid and no start time or boot.
enum class Variant { Live, StartedLater, OtherBoot, Ended, PidOnlyLive, PidOnlyEnded };

// Used as the boot of records made before a reboot.
const QByteArray otherBoot = "00000000-0000-4000-8000-000000000000";

} // namespace

Q_DECLARE_METATYPE(Variant)

class TestProcessIdentity : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function. It kills any children still running, so none carries over
    // into the next row.
    void cleanup()
    {
        for (const auto& child : m_children) {
            child->kill();
            child->waitForFinished();
        }
        m_children.clear();
    }

    void startTimeFromStat_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<qint64>("start"); // -1: none
        QTest::newRow("plain name") << statLine("bash", 123456) << qint64(123456);
        QTest::newRow("name with spaces") << statLine("Web Content", 77) << qint64(77);
        // The name itself holds ") S 1 2 (". The start time must therefore be read from the fields
        // after the last ')', or these fake fields would shift it.
        QTest::newRow("name with ')' and spaces") << statLine("a) S 1 2 (b", 99) << qint64(99);
        QTest::newRow("name of parentheses") << statLine("))((", 5) << qint64(5);
        // 40 bytes end at about field 11, well before field 22, so no start time can be read.
        QTest::newRow("cut off before the start time") << statLine("bash", 1).left(40) << qint64(-1);
        QTest::newRow("no closing parenthesis") << QByteArray("4242 bash S 1 2 3") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        // statLine("bash", 1) holds " 210 1 " as fields 21 and 22. Replacing it puts "x" where the
        // start time should be.
        QTest::newRow("start time not a number")
            << statLine("bash", 1).replace(" 210 1 ", " 210 x ") << qint64(-1);
    }

    void startTimeFromStat()
    {
        QFETCH(QByteArray, stat);
        QFETCH(qint64, start);
        const std::optional<quint64> read = ProcessIdentity::startTimeFromStat(stat);
        QCOMPARE(read.has_value(), start >= 0);
        if (read)
            QCOMPARE(qint64(*read), start);
    }

    // The text form is pid:start:boot. A bare pid is also accepted and gives start 0 with no boot.
    // A zero start, an extra field, a boot that is not hex, or a non-number pid makes it invalid.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<quint64>("start");
        QTest::addColumn<QByteArray>("boot");
        QTest::newRow("whole") << "314:2718:" + QString::fromLatin1(otherBoot) << true << qint64(314)
                               << quint64(2718) << otherBoot;
        QTest::newRow("bare pid, as written before")
            << "314" << true << qint64(314) << quint64(0) << QByteArray();
        QTest::newRow("line end") << "314\n" << true << qint64(314) << quint64(0) << QByteArray();
        QTest::newRow("no boot") << "314:2718:" << true << qint64(314) << quint64(2718) << QByteArray();
        QTest::newRow("empty") << "" << false << qint64(0) << quint64(0) << QByteArray();
        QTest::newRow("words") << "pid" << false << qint64(0) << quint64(0) << QByteArray();
        QTest::newRow("negative") << "-4" << false << qint64(0) << quint64(0) << QByteArray();
        QTest::newRow("zero start") << "314:0:ab" << false << qint64(0) << quint64(0) << QByteArray();
        QTest::newRow("a field too many")
            << "314:2718:ab:cd" << false << qint64(0) << quint64(0) << QByteArray();
        QTest::newRow("boot not hex") << "314:2718:zz" << false << qint64(0) << quint64(0) << QByteArray();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, pid);
        QFETCH(quint64, start);
        QFETCH(QByteArray, boot);
        const ProcessIdentity identity = ProcessIdentity::parse(text);
        QCOMPARE(identity.isValid(), valid);
        if (!valid)
            return;
        QCOMPARE(identity.pid(), pid);
        QCOMPARE(identity.startTime(), start);
        QCOMPARE(identity.bootId(), boot);
        // Every valid row must survive a round trip through toString() and parse().
        QCOMPARE(ProcessIdentity::parse(identity.toString()), identity);
    }

    void currentProcess()
    {
        const ProcessIdentity self = ProcessIdentity::current();
        QCOMPARE(self.pid(), QCoreApplication::applicationPid());
        QVERIFY(self.hasStartTime());
        QCOMPARE(self.bootId(), ProcessIdentity::currentBootId());
        QVERIFY(!self.bootId().isEmpty());
        // The running test process must be found alive by its own identity.
        QVERIFY(self.isAlive());
        QCOMPARE(ProcessIdentity::parse(self.toString()), self);
    }

    // A child recorded with its real start time is alive; with an earlier one (its pid
    // was reused by a later process) or from another boot it is not; once it has ended,
    // no record of it is.
    void childProcess()
    {
        QProcess* child = startChild();
        QVERIFY(child);
        const ProcessIdentity real = ProcessIdentity::ofPid(child->processId());
        QVERIFY(real.hasStartTime());
        QVERIFY(real.isAlive());
        QVERIFY(real != ProcessIdentity::current());
        // The start times one before and one after the real one are both rejected, so isAlive
        // needs the exact start time, not just a nearby one.
        QVERIFY(!ProcessIdentity(real.pid(), real.startTime() - 1, real.bootId()).isAlive());
        QVERIFY(!ProcessIdentity(real.pid(), real.startTime() + 1, real.bootId()).isAlive());
        QVERIFY(!ProcessIdentity(real.pid(), real.startTime(), otherBoot).isAlive());
        // A bare pid carries no start time, so only the pid is checked, and it counts as alive
        // while any process holds that pid.
        QVERIFY(ProcessIdentity::parse(QString::number(real.pid())).isAlive());

        // Closing its input ends the child's read loop, and it exits normally.
        child->closeWriteChannel();
        QVERIFY(child->waitForFinished());
        QVERIFY(!real.isAlive());
        QVERIFY(!ProcessIdentity::parse(QString::number(real.pid())).isAlive());
    }

    // Every record that names its maker is left (offered again, or removed) exactly when
    // its maker no longer runs.
    void recordsOfEndedProcesses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("left");
        const std::pair<const char*, std::pair<Variant, bool>> variants[] = {
            {"live maker", {Variant::Live, false}},
            {"pid reused by a later process", {Variant::StartedLater, true}},
            {"before a reboot", {Variant::OtherBoot, true}},
            {"ended maker", {Variant::Ended, true}},
            {"pid only, live", {Variant::PidOnlyLive, false}},
            {"pid only, ended", {Variant::PidOnlyEnded, true}},
        };
        // Four kinds times six variants gives 24 rows. left is true exactly for the variants whose
        // maker no longer runs.
        for (const char* kind : {"recovery copy", "generation journal", "temp folder", "engine profile"}) {
            for (const auto& [name, row] : variants) {
                QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind) << row.first << row.second;
            }
        }
    }

    void recordsOfEndedProcesses()
    {
        QFETCH(QString, kind);
        QFETCH(Variant, variant);
        QFETCH(bool, left);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const bool pidOnly = variant == Variant::PidOnlyLive || variant == Variant::PidOnlyEnded;
        // Folders of versions before identities held a QLockFile of their maker.
        const QString tempFolder = dir.filePath(QStringLiteral("process-abc123"));
        QVERIFY(QDir().mkpath(tempFolder));
        // Only the pid-only rows of the temp folder kind get a lock inside the folder, and only
        // these rows' child holds it.
        const QString legacyLock = kind == QLatin1String("temp folder") && pidOnly
                                       ? tempFolder + QStringLiteral("/owner.lock")
                                       : QString();

        QProcess* child = startChild(legacyLock);
        QVERIFY(child);
        const ProcessIdentity real = ProcessIdentity::ofPid(child->processId());
        // The real identity is changed per variant: an earlier start time, another boot, or pid
        // only. The child is still running at this point.
        ProcessIdentity maker = real;
        if (variant == Variant::StartedLater)
            maker = ProcessIdentity(real.pid(), real.startTime() - 1, real.bootId());
        else if (variant == Variant::OtherBoot)
            maker = ProcessIdentity(real.pid(), real.startTime(), otherBoot);
        else if (pidOnly)
            maker = ProcessIdentity(real.pid(), 0, {});
        if (variant == Variant::Ended || variant == Variant::PidOnlyEnded) {
            // SIGKILL leaves any lock file and records in place, as a crash would, so the cleanup
            // must judge them stale by identity.
            child->kill(); // as a crash: what it made stays
            QVERIFY(child->waitForFinished());
        }

        if (kind == QLatin1String("recovery copy"))
            QCOMPARE(recoveryCopyIsOffered(dir.path(), maker), left);
        else if (kind == QLatin1String("generation journal"))
            QCOMPARE(journalIsOffered(dir.path(), maker), left);
        else if (kind == QLatin1String("temp folder"))
            QCOMPARE(tempFolderIsRemoved(tempFolder, maker, pidOnly), left);
        else
            QCOMPARE(profileIsRemoved(dir.path(), maker), left);
    }

private:
    // Starts this binary in --wait mode and waits for its "ready" line, up to 30 seconds per read.
    // The child is owned by m_children; the returned pointer stays valid until cleanup.
    QProcess* startChild(const QString& lockPath = {})
    {
        auto child = std::make_unique<QProcess>();
        // The child's standard error goes to the test's console, while standard output is kept for
        // the ready line.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(waitFlag)};
        if (!lockPath.isEmpty())
            arguments << lockPath;
        child->start(QCoreApplication::applicationFilePath(), arguments);
        if (!child->waitForStarted())
            return nullptr;
        while (!child->canReadLine()) {
            if (!child->waitForReadyRead(30000))
                return nullptr;
        }
        if (child->readLine().trimmed() != "ready")
            return nullptr;
        m_children.push_back(std::move(child));
        return m_children.back().get();
    }

    // Replaces the lines naming the maker in a record of "key=value" lines.
    static bool rename(const QString& path, const ProcessIdentity& maker)
    {
        // Empty lines are dropped, along with any existing pid= and process= lines; all other
        // lines are kept in order.
        QByteArray text;
        for (const QByteArray& line : readFile(path).split('\n')) {
            if (!line.isEmpty() && !line.startsWith("pid=") && !line.startsWith("process="))
                text += line + '\n';
        }
        text += "pid=" + QByteArray::number(maker.pid()) + '\n';
        // Without a start time, only pid= is written, which is the record form used before
        // identities. That is how the pid-only rows are made.
        if (maker.hasStartTime())
            text += "process=" + maker.toString().toLatin1() + '\n';
        return writeFile(path, text);
    }

    static bool recoveryCopyIsOffered(const QString& folder, const ProcessIdentity& maker)
    {
        const RecoveryCopies copies(folder);
        const QString database = QStringLiteral("/projects/a.KXF");
        // Saves one recovery copy, then rewrites its .ini description so that maker becomes its
        // maker. leftFor should then report it only when maker has ended.
        copies.save(database, QStringLiteral("JdIndex"), 7, QStringLiteral("交底"),
                    [](const QString& path) { writeFile(path, "document"); });
        const QStringList described = QDir(folder).entryList({QStringLiteral("*.ini")});
        if (described.size() != 1 || !rename(QDir(folder).filePath(described.first()), maker))
            return false;
        return copies.leftFor(database).size() == 1;
    }

    static bool journalIsOffered(const QString& folder, const ProcessIdentity& maker)
    {
        const GenerationJournal journal(folder);
        const QString project = QStringLiteral("/projects/a.KXF");
        // Starts a run with two items, 1 and 2, and marks item 1 done. A journal offered again
        // must report exactly [1] as done.
        journal.begin(project, 3, {1, 2});
        journal.markDone(project, 1);
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.journal")});
        if (files.size() != 1 || !rename(QDir(folder).filePath(files.first()), maker))
            return false;
        const std::optional<GenerationJournal::Run> run = journal.leftFor(project);
        return run && run->done == QList<qint64>{1};
    }

    static bool tempFolderIsRemoved(const QString& folder, const ProcessIdentity& maker, bool pidOnly)
    {
        // The file inside makes the folder non-empty, so removal must take the whole folder.
        if (!writeFile(folder + QStringLiteral("/Temp1.dat"), "left behind"))
            return false;
        // Pid-only rows write no owner file, so whether the folder is stale is decided by the lock
        // the child holds, or left behind.
        if (!pidOnly && !writeFile(folder + QStringLiteral("/owner"), maker.toString().toLatin1()))
            return false;
        // removeStale scans the parent folder, which holds only this one process folder, so 1
        // means exactly it was removed.
        const int removed = ProcessTempFolder::removeStale(QFileInfo(folder).absolutePath());
        return removed == 1 && !QFileInfo::exists(folder);
    }

    static bool profileIsRemoved(const QString& temp, const ProcessIdentity& maker)
    {
        // The maker's pid is part of the profile folder name. The owner file, written only when a
        // start time is known, gives the full identity.
        const QString profile = temp + QStringLiteral("/briefing-office-profile-%1-abc123").arg(maker.pid());
        if (!QDir().mkpath(profile + QStringLiteral("/user")))
            return false;
        if (maker.hasStartTime() &&
            !writeFile(profile + QStringLiteral("/owner"), maker.toString().toLatin1()))
            return false;
        // The cleanup runs in a new copy of this binary with TMPDIR set to temp, so the engine
        // looks only there and sees no profiles outside temp.
        QProcess cleaner;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        cleaner.setProcessEnvironment(environment);
        cleaner.setProcessChannelMode(QProcess::ForwardedChannels);
        cleaner.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(profileFlag)});
        // A timeout of 60 seconds, or a non-zero exit, counts as not removed.
        if (!cleaner.waitForFinished(60000) || cleaner.exitCode() != 0)
            return false;
        return !QFileInfo::exists(profile);
    }

    // Children live until cleanup kills them, so those a test leaves running do not outlast it.
    std::vector<std::unique_ptr<QProcess>> m_children;
};

int main(int argc, char* argv[])
{
    // The application object exists before any mode is chosen, so child modes run with it too.
    QCoreApplication app(argc, argv);
    // --wait may be followed by a lock path, which waitForEnd then holds.
    if (argc >= 2 && std::strcmp(argv[1], waitFlag) == 0)
        return waitForEnd(argc >= 3 ? argv[2] : nullptr);
    // Any other arguments, including none, run the tests.
    if (argc == 2 && std::strcmp(argv[1], profileFlag) == 0)
        return makeProfile();
    TestProcessIdentity test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processidentity.moc"
