#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/ReadOnlyMount.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Setup {
    PortableFolder,     // bin/ with Data/, writable
    MarkerInProgram,    // bin/INSTALLED
    InstalledShare,     // bin/ and share/briefing/INSTALLED
    ShareWithoutMarker, // bin/ and share/briefing/ but no marker
    ReadOnlyProgram,    // bin/ on a read-only mount
};

// A program folder "bin" under root, laid out as setup says.
void layOut(const QString& root, Setup setup)
{
    QDir dir(root);
    dir.mkpath(QStringLiteral("bin/Data"));
    if (setup == Setup::MarkerInProgram)
        writeFile(dir.filePath(QStringLiteral("bin/INSTALLED")), "per-user\n");
    if (setup == Setup::InstalledShare || setup == Setup::ShareWithoutMarker)
        dir.mkpath(QStringLiteral("share/briefing/Data"));
    if (setup == Setup::InstalledShare)
        writeFile(dir.filePath(QStringLiteral("share/briefing/INSTALLED")), "per-user\n");
}

ProgramPaths::UserFolders userFoldersIn(const QString& root)
{
    return {root + QStringLiteral("/home/data/briefing"), root + QStringLiteral("/home/config/briefing")};
}

} // namespace

class TestProgramPaths : public QObject {
    Q_OBJECT

private slots:
    void fixedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Temporary files go to this process's own folder, in either layout.
        const QString temp = ProcessTempFolder::ofProcess().path();
        for (const QString& folder : {QStringLiteral("/opt/jd"), QStringLiteral("/opt/jd/")}) {
            const QByteArray tag = folder.endsWith(u'/') ? "slash " : "";
            const ProgramPaths p(folder);
            QVERIFY(!p.isPerUser());
            QTest::newRow(tag + "library") << p.libraryDatabase() << "/opt/jd/Data/JDInfo.qdf";
            QTest::newRow(tag + "bundled") << p.bundledLibrary() << "/opt/jd/Data/JDInfo.qdf";
            QTest::newRow(tag + "template") << p.projectTemplate() << "/opt/jd/Data/JDTemplet.qdf";
            QTest::newRow(tag + "sys") << p.sysFolder() << "/opt/jd/SYS/";
            QTest::newRow(tag + "temp 0") << p.tempDocument(0) << temp + "Temp0.dat";
            QTest::newRow(tag + "temp max") << p.tempDocument(100000) << temp + "Temp100000.dat";
            QTest::newRow(tag + "edit") << p.editTempFile() << temp + "Temp.JD";
            QTest::newRow(tag + "insert") << p.materialInsertFile() << temp + "Temp.Mte";
            QTest::newRow(tag + "style copy") << p.styleCopy() << temp + "Temp.qdf";
            QTest::newRow(tag + "guide") << p.referenceDocument() << "/opt/jd/Source/技术交底内容.pdf";
            QTest::newRow(tag + "config") << p.configFile() << "/opt/jd/Config.ini";
            QTest::newRow(tag + "recent") << p.recentFilesList() << "/opt/jd/Info.SYS";
        }
        const ProgramPaths u(
            QStringLiteral("/usr/bin"), QStringLiteral("/usr/share/briefing"),
            {QStringLiteral("/home/u/.local/share/briefing"), QStringLiteral("/home/u/.config/briefing")});
        QVERIFY(u.isPerUser());
        QTest::newRow("per-user library")
            << u.libraryDatabase() << "/home/u/.local/share/briefing/JDInfo.qdf";
        QTest::newRow("per-user bundled") << u.bundledLibrary() << "/usr/share/briefing/Data/JDInfo.qdf";
        QTest::newRow("per-user template") << u.projectTemplate() << "/usr/share/briefing/Data/JDTemplet.qdf";
        QTest::newRow("per-user sys") << u.sysFolder() << "/home/u/.local/share/briefing/SYS/";
        QTest::newRow("per-user temp") << u.tempDocument(3) << temp + "Temp3.dat";
        QTest::newRow("per-user edit") << u.editTempFile() << temp + "Temp.JD";
        QTest::newRow("per-user guide")
            << u.referenceDocument() << "/usr/share/briefing/Source/技术交底内容.pdf";
        QTest::newRow("per-user config") << u.configFile() << "/home/u/.config/briefing/Config.ini";
        QTest::newRow("per-user recent") << u.recentFilesList() << "/home/u/.config/briefing/Info.SYS";
    }

    void fixedFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }

    void processTempFolderIsOutsideEveryProgramFolder()
    {
        const QString temp = ProcessTempFolder::ofProcess().path();
        QVERIFY(QFileInfo(temp).isDir());
        QVERIFY(temp.contains(QStringLiteral("/process-")));
        QVERIFY(!temp.startsWith(QStringLiteral(BRIEFING_PROGRAM_DIR)));
    }

    // Which layout a program folder gets, and where its files then are.
    void layoutOfProgramFolder_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("perUser");
        QTest::addColumn<QString>("share"); // below the temporary root
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("config");
        QTest::newRow("portable, writable") << Setup::PortableFolder << false << "bin/"
                                            << "bin/Data/JDInfo.qdf"
                                            << "bin/Config.ini";
        QTest::newRow("marker in the program folder") << Setup::MarkerInProgram << true << "bin/"
                                                      << "home/data/briefing/JDInfo.qdf"
                                                      << "home/config/briefing/Config.ini";
        QTest::newRow("installed share with marker") << Setup::InstalledShare << true << "share/briefing/"
                                                     << "home/data/briefing/JDInfo.qdf"
                                                     << "home/config/briefing/Config.ini";
        QTest::newRow("share folder without marker") << Setup::ShareWithoutMarker << false << "bin/"
                                                     << "bin/Data/JDInfo.qdf"
                                                     << "bin/Config.ini";
        QTest::newRow("read-only program folder") << Setup::ReadOnlyProgram << true << "bin/"
                                                  << "home/data/briefing/JDInfo.qdf"
                                                  << "home/config/briefing/Config.ini";
    }

    void layoutOfProgramFolder()
    {
        QFETCH(Setup, setup);
        QFETCH(bool, perUser);
        QFETCH(QString, share);
        QFETCH(QString, library);
        QFETCH(QString, config);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        layOut(root.path(), setup);
        std::unique_ptr<ReadOnlyMount> mount;
        if (setup == Setup::ReadOnlyProgram) {
            mount = std::make_unique<ReadOnlyMount>(root.filePath(QStringLiteral("bin")),
                                                    root.filePath(QStringLiteral("bin")));
            if (!mount->isValid())
                QSKIP("a read-only bind mount is not allowed here");
        }
        const QString base = root.path() + u'/';
        const ProgramPaths paths =
            ProgramPaths::forProgram(root.filePath(QStringLiteral("bin")), userFoldersIn(root.path()));
        QCOMPARE(paths.isPerUser(), perUser);
        QCOMPARE(paths.folder(), base + QStringLiteral("bin/"));
        QCOMPARE(paths.shareFolder(), base + share);
        QCOMPARE(paths.libraryDatabase(), base + library);
        QCOMPARE(paths.bundledLibrary(), base + share + QStringLiteral("Data/JDInfo.qdf"));
        QCOMPARE(paths.projectTemplate(), base + share + QStringLiteral("Data/JDTemplet.qdf"));
        QCOMPARE(paths.configFile(), base + config);
        QCOMPARE(paths.recentFilesList(), QFileInfo(base + config).path() + QStringLiteral("/Info.SYS"));
    }

    // The first start copies the bundled library; later starts keep the user's copy,
    // and the bundled one is never written.
    void firstStartCopiesLibraryOnce()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        layOut(root.path(), Setup::InstalledShare);
        const QString share = root.filePath(QStringLiteral("share/briefing"));
        QVERIFY(QFile::copy(builtProgram().libraryDatabase(), share + QStringLiteral("/Data/JDInfo.qdf")));
        QVERIFY(QFile::setPermissions(share + QStringLiteral("/Data/JDInfo.qdf"), QFileDevice::ReadOwner));
        const QByteArray bundled = readFile(share + QStringLiteral("/Data/JDInfo.qdf"));
        QVERIFY(bundled.size() > 4096);
        const auto start = [&] {
            return ProgramPaths::forProgram(root.filePath(QStringLiteral("bin")), userFoldersIn(root.path()));
        };

        const ProgramPaths first = start();
        QVERIFY(!QFileInfo::exists(first.libraryDatabase()));
        first.prepareUserFiles();
        QCOMPARE(readFile(first.libraryDatabase()), bundled);
        QVERIFY(QFileInfo(first.configFile()).absoluteDir().exists());

        const QByteArray edited = bundled + QByteArray("the user's own changes");
        QVERIFY(writeFile(first.libraryDatabase(), edited));
        const ProgramPaths later = start();
        later.prepareUserFiles();
        QCOMPARE(readFile(later.libraryDatabase()), edited);
        QCOMPARE(readFile(later.bundledLibrary()), bundled);
        // Nothing else appeared beside the user's library.
        QCOMPARE(QDir(QFileInfo(later.libraryDatabase()).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("JDInfo.qdf")});
    }

    void portableLayoutPreparesNothing()
    {
        TempProgramFolder program;
        QVERIFY(program.isValid());
        const QByteArray before = readFile(program.paths().libraryDatabase());
        program.paths().prepareUserFiles();
        QCOMPARE(readFile(program.paths().libraryDatabase()), before);
        QVERIFY(!QFileInfo::exists(program.paths().configFile()));
    }

    // A copy that fails leaves no library behind, so that the next start copies again.
    void failedCopyLeavesNoLibrary_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file where the data folder goes") << false << "无法创建用户数据文件夹";
        QTest::newRow("a full disk") << true << "无法把素材库复制到";
    }

    void failedCopyLeavesNoLibrary()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, message);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        layOut(root.path(), Setup::InstalledShare);
        const QString share = root.filePath(QStringLiteral("share/briefing"));
        QVERIFY(QFile::copy(builtProgram().libraryDatabase(), share + QStringLiteral("/Data/JDInfo.qdf")));
        SmallFilesystem small;
        ProgramPaths::UserFolders user = userFoldersIn(root.path());
        if (fullDisk) {
            if (!small.isMounted())
                QSKIP(qPrintable(small.reason()));
            user.data = small.filePath(QStringLiteral("briefing"));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(user.data).path()));
            QVERIFY(writeFile(user.data, "in the way"));
        }
        const ProgramPaths paths = ProgramPaths::forProgram(root.filePath(QStringLiteral("bin")), user);
        try {
            paths.prepareUserFiles();
            QFAIL("the copy did not fail");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(paths.libraryDatabase()));
        if (fullDisk) {
            QCOMPARE(QDir(user.data).entryList(QDir::Files | QDir::Hidden), QStringList());
        } else {
            // Once the obstacle is gone, the next start copies the library.
            QVERIFY(QFile::remove(user.data));
            paths.prepareUserFiles();
            QCOMPARE(readFile(paths.libraryDatabase()), readFile(paths.bundledLibrary()));
        }
    }
};

QTEST_MAIN_WITH_MOUNTS(TestProgramPaths)
#include "tst_programpaths.moc"
