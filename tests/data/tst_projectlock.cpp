/*
 * Tests ProjectLock with real processes and real lock files. The test binary starts itself again
 * as a child: with "--hold" the child takes the lock, and with "--sleep" it is a live process
 * holding nothing. Each child prints one status line, then waits until its input closes or it is
 * killed. init gives each test a fresh folder with a project file, cleanup kills any child before
 * the folder goes, and startChild keeps at most one child alive. The tests cover the lock line
 * format, refusal and release between processes, and takeover of stale lines judged by host,
 * machine id, login and process identity. They also cover keys shared by different spellings of a
 * path and folders where no lock file can be written.
 */
#include "data/ProjectLock.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/ReadOnlyMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// main compares argv[1] with these strings to choose a child role before any test setup.
const char holdArgument[] = "--hold";
const char sleepArgument[] = "--sleep";

// The child: takes the lock, says how it went and keeps the lock until its input ends
// or it is killed.
int holdLock(const QString& project)
{
    // The lock is taken in a separate process, so the parent meets a genuinely foreign holder.
    ProjectLock lock(project);
    const bool locked = lock.lock() == ProjectLock::State::Locked;
    // The parent waits for this one line; without fflush, stdout to a pipe stays buffered and the
    // parent would sit until its read timeout.
    std::printf("%s\n", locked ? "locked" : "refused");
    std::fflush(stdout);
    // The loop ends at EOF, which comes when the parent closes its write channel. Returning then
    // lets the lock go out of scope, and the tests expect the lock file to be gone after such a
    // normal exit.
    while (std::getchar() != EOF) {
    }
    // Exit code 0 means the lock was taken; secondProcessIsRefusedUntilTheFirstLets checks it.
    return locked ? 0 : 1;
}

// The child that holds nothing: a live process of this user.
int sleepUntilEnd()
{
    // startSleeper waits for this line; lockFilesMet uses this process's pid as a live process of
    // this user.
    std::printf("sleeping\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

const QByteArray otherBoot = "00000000-0000-4000-8000-000000000000";

// Chooses how lockFilesMet builds the lock line's process identity: a live child, a killed child,
// a changed start time, another boot id, none at all, or another machine id.
enum class Maker { LiveChild, EndedChild, ReusedPid, OtherBoot, NoProcess, OtherMachine };

} // namespace

// These declarations let both enums serve as data-table columns read with QFETCH.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(ProjectLock::State)

// The lock as running programs meet it: real processes, real lock files beside the
// project.
class TestProjectLock : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new folder for each test keeps lock files from one test away from the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_project = m_dir->filePath(QStringLiteral("project.KXF"));
        QVERIFY(writeFile(m_project, "project"));
    }

    void cleanup()
    {
        // A child still holding a lock is killed and reaped before the folder it locks is deleted.
        if (m_child) {
            m_child->kill();
            m_child->waitForFinished();
        }
        m_child.reset();
        m_dir.reset();
    }

    void lockFileBesideTheProject()
    {
        ProjectLock lock(m_project);
        // The lock file sits in the project's own folder and is named ".~lock." plus the file name
        // plus "#".
        QCOMPARE(lock.lockFilePath(), m_dir->filePath(QStringLiteral(".~lock.project.KXF#")));
        QCOMPARE(lock.lock(), ProjectLock::State::Locked);
        const std::optional<ProjectLock::Holder> holder =
            ProjectLock::Holder::parse(readFile(lock.lockFilePath()));
        QVERIFY(holder);
        QCOMPARE(holder->login, ProjectLock::Holder::ofThisProcess().login);
        QVERIFY(!holder->login.isEmpty());
        QCOMPARE(holder->host, QSysInfo::machineHostName());
        QCOMPARE(holder->process, ProcessIdentity::current());
        QCOMPARE(holder->machine, QSysInfo::machineUniqueId());
        // The opened time must lie within a minute of now, in either direction.
        QVERIFY(qAbs(holder->opened.secsTo(QDateTime::currentDateTime())) < 60);
        // One line, closed as LibreOffice closes its lock lines.
        QVERIFY(readFile(lock.lockFilePath()).endsWith(';'));
        QVERIFY(!readFile(lock.lockFilePath()).contains('\n'));
        lock.unlock();
        // unlock removes a lock file that this object wrote.
        QVERIFY(!QFile::exists(lock.lockFilePath()));
    }

    void lockLines_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << ""
                               << "li"
                               << "site-pc";
        QTest::newRow("Chinese full name") << "李工"
                                           << "li"
                                           << "工地电脑";
        // Commas, semicolons and backslashes in every field must survive toLine and then parse, so
        // the line format has to keep them apart from its separators.
        QTest::newRow("separators in names") << "Li, Jr.; \\ site"
                                             << "l,i;"
                                             << "a\\b";
    }

    void lockLines()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, login);
        QFETCH(QString, host);
        ProjectLock::Holder written{fullName,
                                    login,
                                    host,
                                    QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)),
                                    ProcessIdentity(42, 4242, otherBoot),
                                    "0123456789abcdef"};
        // The time is given a UTC offset of +8 hours; after parsing, the time read back must still
        // compare equal to the time written.
        written.opened = written.opened.toOffsetFromUtc(8 * 3600);
        const std::optional<ProjectLock::Holder> read = ProjectLock::Holder::parse(written.toLine());
        QVERIFY(read);
        QCOMPARE(read->fullName, fullName);
        QCOMPARE(read->login, login);
        QCOMPARE(read->host, host);
        QCOMPARE(read->opened, written.opened);
        QCOMPARE(read->process, written.process);
        QCOMPARE(read->machine, written.machine);
        // A line cut off while it was written is no lock line yet.
        QVERIFY(!ProjectLock::Holder::parse(written.toLine().chopped(1)));
    }

    void libreOfficeLockLine()
    {
        // A five-field line with a minute-precision date (day.month.year hour:minute) and no
        // process fields.
        const std::optional<ProjectLock::Holder> read = ProjectLock::Holder::parse(
            "Li Gong,li,site-pc,05.03.2024 08:09,file:///home/li/.config/libreoffice/4;");
        QVERIFY(read);
        // userName puts the login after the full name in full-width parentheses.
        QCOMPARE(read->userName(), QStringLiteral("Li Gong（li）"));
        QCOMPARE(read->host, QStringLiteral("site-pc"));
        QCOMPARE(read->opened, QDateTime(QDate(2024, 3, 5), QTime(8, 9)));
        // This line carries no process identity, so process is invalid.
        QVERIFY(!read->process.isValid());
    }

    void secondProcessIsRefusedUntilTheFirstLets()
    {
        QVERIFY(startHolder(m_project));
        ProjectLock second(m_project);
        // Same user and machine, and a live process: the result is HeldElsewhere, not HeldByOther.
        QCOMPARE(second.lock(), ProjectLock::State::HeldElsewhere);
        QVERIFY(!second.isLocked());
        // holder() reports the line that was met, which here names the child's pid.
        QCOMPARE(second.holder().process, ProcessIdentity::ofPid(m_child->processId()));
        const QByteArray held = readFile(second.lockFilePath());
        second.unlock(); // not ours: stays
        QCOMPARE(readFile(second.lockFilePath()), held);

        // The holder ends normally: the lock file goes with it.
        m_child->closeWriteChannel();
        QVERIFY(m_child->waitForFinished());
        QCOMPARE(m_child->exitCode(), 0);
        QVERIFY(!QFile::exists(second.lockFilePath()));
        QCOMPARE(second.lock(), ProjectLock::State::Locked);
        second.unlock();
        QVERIFY(!QFile::exists(second.lockFilePath()));
    }

    void lockOfAKilledProcessIsTakenOver()
    {
        QVERIFY(startHolder(m_project));
        ProjectLock second(m_project);
        QCOMPARE(second.lock(), ProjectLock::State::HeldElsewhere);

        m_child->kill(); // SIGKILL: the lock file stays behind
        QVERIFY(m_child->waitForFinished());
        QVERIFY(QFile::exists(second.lockFilePath()));
        // The holder's process has ended, so lock() replaces the stale line with this process's
        // identity.
        QCOMPARE(second.lock(), ProjectLock::State::Locked);
        QCOMPARE(ProjectLock::Holder::parse(readFile(second.lockFilePath()))->process,
                 ProcessIdentity::current());

        // Now this process holds it: a new holder is refused.
        QVERIFY(!startHolder(m_project));
    }

    // Lock files met beside a project: a live process of this user on this computer
    // holds it; another user or computer holds it; a process of this computer that has
    // ended (or whose pid now names a later process, or that ran before a reboot)
    // holds nothing.
    void lockFilesMet_data()
    {
        QTest::addColumn<bool>("thisHost");
        QTest::addColumn<bool>("thisUser");
        QTest::addColumn<Maker>("maker");
        QTest::addColumn<ProjectLock::State>("state");
        using S = ProjectLock::State;
        QTest::newRow("this user, live") << true << true << Maker::LiveChild << S::HeldElsewhere;
        QTest::newRow("other user, live") << true << false << Maker::LiveChild << S::HeldByOther;
        // An ended process on this host frees the lock whoever its user was; login decides nothing
        // once the process is known to be gone.
        QTest::newRow("this user, ended") << true << true << Maker::EndedChild << S::Locked;
        QTest::newRow("other user, ended") << true << false << Maker::EndedChild << S::Locked;
        QTest::newRow("pid reused by a later process") << true << true << Maker::ReusedPid << S::Locked;
        // A process from another boot cannot still be running, so even another user's lock is
        // taken.
        QTest::newRow("before a reboot") << true << false << Maker::OtherBoot << S::Locked;
        // With no process named, nothing proves the holder ended, so the lock counts as held.
        QTest::newRow("this user, no process named") << true << true << Maker::NoProcess << S::HeldElsewhere;
        // Processes on another host cannot be looked up, so even an ended child there still holds
        // the lock.
        QTest::newRow("other computer, ended") << false << true << Maker::EndedChild << S::HeldByOther;
        QTest::newRow("other computer, before a reboot")
            << false << true << Maker::OtherBoot << S::HeldByOther;
        // Same host name but another machine id counts as another computer.
        QTest::newRow("other computer of the same name")
            << true << true << Maker::OtherMachine << S::HeldByOther;
    }

    void lockFilesMet()
    {
        QFETCH(bool, thisHost);
        QFETCH(bool, thisUser);
        QFETCH(Maker, maker);
        QFETCH(ProjectLock::State, state);
        // The sleeper gives a real live pid with its start time and boot id to build lines from.
        QVERIFY(startSleeper());
        const ProcessIdentity child = ProcessIdentity::ofPid(m_child->processId());
        // Starts from this process's own holder, so host, machine and login match this one unless
        // a row changes them.
        ProjectLock::Holder holder = ProjectLock::Holder::ofThisProcess();
        holder.fullName = QStringLiteral("王工");
        if (!thisUser)
            holder.login = QStringLiteral("wang");
        if (!thisHost)
            holder.host = QStringLiteral("site-office-7");
        holder.process = child;
        if (maker == Maker::EndedChild) {
            m_child->kill();
            QVERIFY(m_child->waitForFinished());
        } else if (maker == Maker::ReusedPid) {
            // Same pid with a different start time: the line then names a process that the running
            // pid is not.
            holder.process = ProcessIdentity(child.pid(), child.startTime() - 1, child.bootId());
        } else if (maker == Maker::OtherBoot) {
            holder.process = ProcessIdentity(child.pid(), child.startTime(), otherBoot);
        } else if (maker == Maker::NoProcess) {
            holder.process = {};
        } else if (maker == Maker::OtherMachine) {
            // Its processes are not ours to look up: this boot id is not its own.
            holder.process = ProcessIdentity(child.pid(), child.startTime(), otherBoot);
            // A machine id that the rows treat as another computer's.
            holder.machine = "0123456789abcdef0123456789abcdef";
        }
        ProjectLock lock(m_project);
        // The line is written directly, as if another program had left it.
        QVERIFY(writeFile(lock.lockFilePath(), holder.toLine()));

        QCOMPARE(lock.lock(), state);
        // For Locked rows the stale line must have been replaced with ours; the holder checks
        // below apply only to locks that are still held.
        if (state == ProjectLock::State::Locked) {
            QCOMPARE(ProjectLock::Holder::parse(readFile(lock.lockFilePath()))->process,
                     ProcessIdentity::current());
            return;
        }
        QCOMPARE(lock.holder().login, holder.login);
        QCOMPARE(lock.holder().host, holder.host);
        QCOMPARE(lock.holder().fullName, holder.fullName);
        // A lock that is not ours is never removed.
        lock.unlock();
        QCOMPARE(readFile(lock.lockFilePath()), holder.toLine());
    }

    void unreadableLockIsHeldByAnUnknownOther()
    {
        ProjectLock lock(m_project);
        QVERIFY(writeFile(lock.lockFilePath(), "not a lock line"));
        // Unreadable content is kept, and the holder has an empty login.
        QCOMPARE(lock.lock(), ProjectLock::State::HeldByOther);
        QVERIFY(lock.holder().login.isEmpty());
        QCOMPARE(readFile(lock.lockFilePath()), QByteArray("not a lock line"));
        // takeOver replaces even a lock that could not be read.
        QCOMPARE(lock.takeOver(), ProjectLock::State::Locked);
    }

    void takeOverReplacesOnlyWhatWasMet()
    {
        ProjectLock::Holder other = ProjectLock::Holder::ofThisProcess();
        other.login = QStringLiteral("wang");
        other.host = QStringLiteral("site-office-7");
        ProjectLock lock(m_project);
        QVERIFY(writeFile(lock.lockFilePath(), other.toLine()));
        QCOMPARE(lock.lock(), ProjectLock::State::HeldByOther);

        // Someone else took it meanwhile: that lock stays and is reported.
        ProjectLock::Holder third = other;
        third.login = QStringLiteral("zhao");
        QVERIFY(writeFile(lock.lockFilePath(), third.toLine()));
        // takeOver compares the file with the line lock() met; it now names zhao, so it refuses
        // and reports the new holder.
        QCOMPARE(lock.takeOver(), ProjectLock::State::HeldByOther);
        QCOMPARE(lock.holder().login, QStringLiteral("zhao"));
        QCOMPARE(readFile(lock.lockFilePath()), third.toLine());

        // The line met is now zhao's and is still there, so this time it is replaced.
        QCOMPARE(lock.takeOver(), ProjectLock::State::Locked);
        QCOMPARE(ProjectLock::Holder::parse(readFile(lock.lockFilePath()))->process,
                 ProcessIdentity::current());

        // Taken over from us in turn: our close leaves their lock.
        QVERIFY(writeFile(lock.lockFilePath(), other.toLine()));
        // unlock removes the file only while it still names us; here another holder's line
        // remains.
        lock.unlock();
        QCOMPARE(readFile(lock.lockFilePath()), other.toLine());
    }

    void spellingsOfOneFileShareTheLock()
    {
        const QString link = m_dir->filePath(QStringLiteral("link.KXF"));
        QVERIFY(QFile::link(m_project, link));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("a"))));
        const QString roundabout = m_dir->filePath(QStringLiteral("a/../project.KXF"));
        const QString folderLink = m_dir->filePath(QStringLiteral("b"));
        // "b" links to the whole temporary folder, so paths through it name the same files.
        QVERIFY(QFile::link(m_dir->path(), folderLink));

        QVERIFY(startHolder(link));
        // The child holds the lock through the file link, and each of three other spellings must
        // meet it under one key.
        for (const QString& spelling : {m_project, roundabout, folderLink + QStringLiteral("/project.KXF")}) {
            ProjectLock other(spelling);
            QCOMPARE(other.key(), ProjectLock::keyOf(m_project));
            // The lock file lies in the real folder, never beside a link.
            QCOMPARE(other.lockFilePath(), m_dir->filePath(QStringLiteral(".~lock.project.KXF#")));
            QCOMPARE(other.lock(), ProjectLock::State::HeldElsewhere);
        }
        // Letter case makes another file here.
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("PROJECT.KXF")), "other"));
        ProjectLock upper(m_dir->filePath(QStringLiteral("PROJECT.KXF")));
        // On a case-sensitive filesystem PROJECT.KXF is a separate file, so its lock is free.
        QCOMPARE(upper.lock(), ProjectLock::State::Locked);
    }

    void fileNotMadeYetKeepsItsKey()
    {
        // New and Save As lock a file before it exists, through a linked folder.
        const QString folderLink = m_dir->filePath(QStringLiteral("b"));
        QVERIFY(QFile::link(m_dir->path(), folderLink));
        const QString future = folderLink + QStringLiteral("/new.KXF");
        ProjectLock early(future);
        QCOMPARE(early.lock(), ProjectLock::State::Locked);
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("new.KXF")), "made"));
        ProjectLock later(m_dir->filePath(QStringLiteral("new.KXF")));
        QCOMPARE(later.key(), early.key());
        // Even within one process, a second ProjectLock on the same key is refused while the first
        // holds it.
        QCOMPARE(later.lock(), ProjectLock::State::HeldElsewhere);
    }

    // No lock can be made: the project is not protected, and no half lock is left.
    void folderWhereNoLockCanBeMade()
    {
        SmallFilesystem disk;
        // The test is skipped, with the reason given, where no small filesystem can be mounted.
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString project = disk.filePath(QStringLiteral("project.KXF"));
        QVERIFY(writeFile(project, "project"));
        // The disk is filled after the project is written, so only the lock file fails to fit.
        QVERIFY(disk.fill());
        ProjectLock full(project);
        QCOMPARE(full.lock(), ProjectLock::State::Unavailable);
        QVERIFY(!QFile::exists(full.lockFilePath()));

        const QString shown = m_dir->filePath(QStringLiteral("shown"));
        QVERIFY(QDir().mkpath(shown));
        // The temporary folder is shown read-only at "shown": the project can be read there but no
        // lock file can be written.
        ReadOnlyMount mount(m_dir->path(), shown);
        if (!mount.isValid())
            QSKIP("this process may not mount a folder read-only");
        ProjectLock readOnly(shown + QStringLiteral("/project.KXF"));
        QCOMPARE(readOnly.lock(), ProjectLock::State::Unavailable);
        QVERIFY(!readOnly.isLocked());
    }

private:
    // Starts a child process that holds the lock on path; true when it got it.
    bool startHolder(const QString& path)
    {
        // The child's first output line must be exactly "locked".
        return startChild({QString::fromLatin1(holdArgument), path}) == "locked";
    }

    // Starts a child process that holds nothing.
    bool startSleeper() { return startChild({QString::fromLatin1(sleepArgument)}) == "sleeping"; }

    QByteArray startChild(const QStringList& arguments)
    {
        if (m_child) {
            m_child->kill();
            m_child->waitForFinished();
        }
        m_child = std::make_unique<QProcess>();
        // The child's stderr is passed through, while stdout is kept for its status line.
        m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child runs the test binary itself, so main's argument check sends it to a child
        // role.
        m_child->start(QCoreApplication::applicationFilePath(), arguments);
        if (!m_child->waitForStarted())
            return {};
        // Waits up to 30 seconds per read for a whole line; a failed start or a timeout returns
        // empty, which never matches an expected status.
        while (!m_child->canReadLine()) {
            if (!m_child->waitForReadyRead(30000))
                return {};
        }
        return m_child->readLine().trimmed();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    std::unique_ptr<QProcess> m_child;
};

int main(int argc, char** argv)
{
    // Child roles are handled before enterPrivateMounts and before any test runs; only the holder
    // builds a QCoreApplication.
    if (argc == 3 && qstrcmp(argv[1], holdArgument) == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && qstrcmp(argv[1], sleepArgument) == 0)
        return sleepUntilEnd();
    // Runs only in the test process, before its QCoreApplication is made.
    enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestProjectLock test;
    // Passing argc and argv lets the usual QTest command-line options select tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectlock.moc"
