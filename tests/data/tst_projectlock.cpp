#include "data/ProjectLock.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

const char holdArgument[] = "--hold";

// The child: takes the lock, says how it went and keeps the lock until its input ends
// or it is killed.
int holdLock(const QString& project, const QString& folder)
{
    ProjectLock lock(project, folder);
    const bool locked = lock.lock() == ProjectLock::State::Locked;
    std::printf("%s\n", locked ? "locked" : "refused");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return locked ? 0 : 1;
}

} // namespace

// The lock as two running programs meet it: real processes, real lock files.
class TestProjectLock : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_project = m_dir->filePath(QStringLiteral("project.KXF"));
        QVERIFY(writeFile(m_project, "project"));
        m_folder = m_dir->filePath(QStringLiteral("locks"));
    }

    void cleanup()
    {
        if (m_child) {
            m_child->kill();
            m_child->waitForFinished();
        }
        m_child.reset();
        m_dir.reset();
    }

    void secondProcessIsRefusedUntilTheFirstLets()
    {
        QVERIFY(startHolder(m_project));
        ProjectLock second(m_project, m_folder);
        QCOMPARE(second.lock(), ProjectLock::State::HeldElsewhere);
        QVERIFY(!second.isLocked());

        // The holder ends normally: the lock is free at once.
        m_child->closeWriteChannel();
        QVERIFY(m_child->waitForFinished());
        QCOMPARE(m_child->exitCode(), 0);
        QCOMPARE(second.lock(), ProjectLock::State::Locked);
        second.unlock();
        QVERIFY(!QFile::exists(second.lockFilePath()));
    }

    void lockOfAKilledProcessIsTakenOver()
    {
        QVERIFY(startHolder(m_project));
        ProjectLock second(m_project, m_folder);
        QCOMPARE(second.lock(), ProjectLock::State::HeldElsewhere);

        m_child->kill(); // SIGKILL: the lock file stays behind
        QVERIFY(m_child->waitForFinished());
        QVERIFY(QFile::exists(second.lockFilePath()));
        QCOMPARE(second.lock(), ProjectLock::State::Locked);

        // Now this process holds it: a new holder is refused.
        QVERIFY(!startHolder(m_project));
    }

    void spellingsOfOneFileShareTheLock()
    {
        const QString link = m_dir->filePath(QStringLiteral("link.KXF"));
        QVERIFY(QFile::link(m_project, link));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("a"))));
        const QString roundabout = m_dir->filePath(QStringLiteral("a/../project.KXF"));
        const QString folderLink = m_dir->filePath(QStringLiteral("b"));
        QVERIFY(QFile::link(m_dir->path(), folderLink));

        QVERIFY(startHolder(link));
        for (const QString& spelling : {m_project, roundabout, folderLink + QStringLiteral("/project.KXF")}) {
            ProjectLock other(spelling, m_folder);
            QCOMPARE(other.key(), ProjectLock::keyOf(m_project));
            QCOMPARE(other.lock(), ProjectLock::State::HeldElsewhere);
        }
        // Letter case makes another file here.
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("PROJECT.KXF")), "other"));
        ProjectLock upper(m_dir->filePath(QStringLiteral("PROJECT.KXF")), m_folder);
        QCOMPARE(upper.lock(), ProjectLock::State::Locked);
    }

    void fileNotMadeYetKeepsItsKey()
    {
        // New and Save As lock a file before it exists, through a linked folder.
        const QString folderLink = m_dir->filePath(QStringLiteral("b"));
        QVERIFY(QFile::link(m_dir->path(), folderLink));
        const QString future = folderLink + QStringLiteral("/new.KXF");
        ProjectLock early(future, m_folder);
        QCOMPARE(early.lock(), ProjectLock::State::Locked);
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("new.KXF")), "made"));
        ProjectLock later(m_dir->filePath(QStringLiteral("new.KXF")), m_folder);
        QCOMPARE(later.key(), early.key());
        QCOMPARE(later.lock(), ProjectLock::State::HeldElsewhere);
    }

    void lockFolderThatCannotBeMade()
    {
        const QString blocked = m_dir->filePath(QStringLiteral("blocked"));
        QVERIFY(writeFile(blocked, "a file where the folder goes"));
        ProjectLock lock(m_project, blocked + QStringLiteral("/locks"));
        QCOMPARE(lock.lock(), ProjectLock::State::Unavailable);
        QVERIFY(!lock.isLocked());
    }

    void defaultFolderIsTheRuntimeFolder()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(
            QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString folder = ProjectLock::defaultFolder();
        qunsetenv("XDG_RUNTIME_DIR");
        const QString fallback = ProjectLock::defaultFolder();
        if (!saved.isNull())
            qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(QFileInfo(folder).absolutePath(), runtime.path());
        QVERIFY(fallback.startsWith(QDir::tempPath()));
    }

private:
    // Starts a child process that holds the lock on path; true when it got it.
    bool startHolder(const QString& path)
    {
        if (m_child) {
            m_child->kill();
            m_child->waitForFinished();
        }
        m_child = std::make_unique<QProcess>();
        m_child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child->start(QCoreApplication::applicationFilePath(),
                       {QString::fromLatin1(holdArgument), path, m_folder});
        if (!m_child->waitForStarted())
            return false;
        while (!m_child->canReadLine()) {
            if (!m_child->waitForReadyRead(30000))
                return false;
        }
        return m_child->readLine().trimmed() == "locked";
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    QString m_folder;
    std::unique_ptr<QProcess> m_child;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], holdArgument) == 0)
        return holdLock(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestProjectLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_projectlock.moc"
