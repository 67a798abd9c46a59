/*
 * Tests ProcessTempFolder by running this test program again as child processes: main treats
 * "--hold-temp-folder" plus a root as a request to hold a temp folder. Holder starts such a child
 * and reads the two lines it prints, the folder and a temp document path. It then closes the
 * child's input for a normal end, or kills the child so the lock stays behind as after a crash.
 * The tests check that two instances get distinct folders that go on a normal end. They also check
 * that a new folder removes those of ended processes, sparing running ones and unrelated entries,
 * and that the process's own folder is one object under defaultRoot.
 */
#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <iostream>

namespace {

const char* holdArgument = "--hold-temp-folder";

// This test program run once more as a process that holds a temp folder under root
// (or, with an empty root, the folder of its own that ProgramPaths uses) until its
// standard input closes. It prints the folder and the temp document path.
struct Holder {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString folder;
    QString tempDocument;

    // Waits up to 30 seconds for each of the two lines. It returns false when the child does not
    // start, a line does not arrive in time, or the folder line is empty.
    bool start(const QString& root)
    {
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({QString::fromLatin1(holdArgument), root});
        process->start();
        if (!process->waitForStarted())
            return false;
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(30000))
                return false;
        }
        folder = QString::fromUtf8(process->readLine()).trimmed();
        while (!process->canReadLine()) {
            if (!process->waitForReadyRead(30000))
                return false;
        }
        tempDocument = QString::fromUtf8(process->readLine()).trimmed();
        return !folder.isEmpty();
    }

    // Ends the way a crash does: the lock file stays behind.
    void kill()
    {
        process->kill();
        process->waitForFinished();
    }

    bool finish()
    {
        // Closing the child's input ends its read loop; success needs a normal exit with code 0.
        process->closeWriteChannel();
        return process->waitForFinished() && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }
};

// With an empty root the child uses the process's own folder; otherwise it holds one of its own
// under root. It prints both lines, flushed, then reads its input until it ends and returns 0. It
// returns 2 when its input can't be opened, and 1 with the message on AppError.
int holdTempFolder(const QString& root)
{
    try {
        std::unique_ptr<ProcessTempFolder> own;
        QString folder;
        if (root.isEmpty()) {
            folder = ProcessTempFolder::ofProcess().path();
        } else {
            own = std::make_unique<ProcessTempFolder>(root);
            folder = own->path();
        }
        // The temp document of a fixed program folder shows where temp documents land for this
        // process.
        std::cout << folder.toStdString() << '\n'
                  << ProgramPaths(QStringLiteral("/opt/jd")).tempDocument(1).toStdString() << std::endl;
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly))
            return 2;
        while (!input.read(4096).isEmpty()) {
        }
        return 0;
    } catch (const AppError& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}

} // namespace

class TestProcessTempFolder : public QObject {
    Q_OBJECT

private slots:
    // The same program folder in two running instances: each has temp files of its own.
    void instancesNeverShareTempFiles()
    {
        Holder first, second;
        // Both children use their process's own folder, as ProgramPaths does.
        QVERIFY(first.start({}));
        QVERIFY(second.start({}));
        QVERIFY(first.folder != second.folder);
        QVERIFY(first.tempDocument != second.tempDocument);
        QVERIFY(first.tempDocument.startsWith(first.folder));
        // The test process's own temp document differs from both children's too.
        const QString own = ProgramPaths(QStringLiteral("/opt/jd")).tempDocument(1);
        QVERIFY(own != first.tempDocument && own != second.tempDocument);
        QVERIFY(QFileInfo(first.folder).isDir());
        // A normal end takes the folder along.
        QVERIFY(first.finish());
        QVERIFY(second.finish());
        QVERIFY(!QFileInfo::exists(first.folder));
        QVERIFY(!QFileInfo::exists(second.folder));
    }

    // At start, folders of ended processes go; those of running ones and anything
    // else under the same parent stay.
    void leftoversOfEndedProcessesAreRemoved()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Holder crashed, running;
        QVERIFY(crashed.start(root.path()));
        QVERIFY(running.start(root.path()));
        QVERIFY(crashed.folder != running.folder);
        // Names are appended straight to folder, so the printed folder ends with a separator.
        QVERIFY(writeFile(crashed.folder + QStringLiteral("Temp1.dat"), "left behind"));
        QVERIFY(QDir().mkpath(crashed.folder + QStringLiteral("sub")));
        crashed.kill();
        // After the kill, the "owner" file is still inside the dead child's folder.
        QVERIFY(QFileInfo::exists(crashed.folder + QStringLiteral("owner")));

        // Not ours: a recovery folder, a look-alike without a lock, a plain file.
        const QStringList others = {QStringLiteral("recovery/"), QStringLiteral("process-nolock/"),
                                    QStringLiteral("process-abcdef/"), QStringLiteral("process-123456")};
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("recovery")));
        QVERIFY(writeFile(root.filePath(QStringLiteral("recovery/x.docx")), "kept"));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("process-nolock")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("process-abcdef")));
        QVERIFY(writeFile(root.filePath(QStringLiteral("process-123456")), "a file"));

        {
            // Constructing a folder under root clears the dead child's folder but must not touch
            // the running one or any of the others.
            ProcessTempFolder mine(root.path());
            QVERIFY(!QFileInfo::exists(QDir::cleanPath(crashed.folder)));
            QVERIFY(QFileInfo::exists(running.folder + QStringLiteral("owner")));
            QVERIFY(mine.path() != running.folder);
            QVERIFY(mine.path() != crashed.folder); // a fresh name, not the dead one's
            for (const QString& other : others)
                QVERIFY2(QFileInfo::exists(root.filePath(other)), qPrintable(other));
            QVERIFY(QFileInfo(root.filePath(QStringLiteral("recovery/x.docx"))).isFile());
            // A second pass finds nothing more to remove.
            QCOMPARE(ProcessTempFolder::removeStale(root.path()), 0);
        }
        QVERIFY(running.finish());
        // Once the running child ends and mine is gone, only the four unrelated entries remain,
        // listed in name order.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"process-123456", "process-abcdef", "process-nolock", "recovery"}));
    }

    void ownFolderUnderTheCache()
    {
        const ProcessTempFolder& folder = ProcessTempFolder::ofProcess();
        QVERIFY(folder.path().startsWith(ProcessTempFolder::defaultRoot()));
        QVERIFY(QFileInfo(folder.path()).isDir());
        QCOMPARE(&ProcessTempFolder::ofProcess(), &folder);
    }

    void unwritableRootIsReported()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "not a folder"));
        // "file/temp" lies under a regular file, so the folder can't be created and construction
        // throws.
        QVERIFY_THROWS_EXCEPTION(AppError, ProcessTempFolder(dir.filePath(QStringLiteral("file/temp"))));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A child started by Holder gets exactly three arguments and never runs the tests.
    if (argc == 3 && qstrcmp(argv[1], holdArgument) == 0)
        return holdTempFolder(QString::fromLocal8Bit(argv[2]));
    TestProcessTempFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processtempfolder.moc"
