/*
 * Tests ProgramPaths. It checks where each fixed file lands for a portable program folder and for
 * a per-user layout. It checks which layout forProgram picks for a program folder laid out under a
 * temporary root, from its markers, share folder and writability. It checks how prepareUserFiles
 * copies the bundled library into the user's data folder once, does nothing in the portable
 * layout, and leaves no library after a failure so the next start retries. The expected names are
 * cut from a table text, and temporary files are expected in ProcessTempFolder::ofProcess() in
 * either layout.
 */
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
#include <QRegularExpression>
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
    // Every setup gets bin/Data. ReadOnlyProgram gets nothing more here, because its read-only
    // mount is made by the test that uses it.
    QDir dir(root);
    dir.mkpath(QStringLiteral("bin/Data"));
    if (setup == Setup::MarkerInProgram)
        writeFile(dir.filePath(QStringLiteral("bin/INSTALLED")), "per-user\n");
    if (setup == Setup::InstalledShare || setup == Setup::ShareWithoutMarker)
        dir.mkpath(QStringLiteral("share/briefing/Data"));
    if (setup == Setup::InstalledShare)
        writeFile(dir.filePath(QStringLiteral("share/briefing/INSTALLED")), "per-user\n");
}

// The data and config folders lie under root/home, so the per-user files stay inside the temporary
// root.
ProgramPaths::UserFolders userFoldersIn(const QString& root)
{
    return {root + QStringLiteral("/home/data/briefing"), root + QStringLiteral("/home/config/briefing")};
}

} // namespace

class TestProgramPaths : public QObject {
    Q_OBJECT

private slots:
    // The Part's table of fixed paths below the program folder, as its text spells them.
    // The design's rules make them this system's paths: "/" for "\\", the temporary
    // files "SYS\\Temp…" in the process's own folder, and in the per-user layout the
    // bundled files below the share folder, the library copy in the user's data folder,
    // and the settings in the user's config folder.
    void fixedFiles_data()
    {
        const QString part = QStringLiteral(R"(
| "Data\JDInfo.qdf" | library database | this Part |
| "Data\JDTemplet.qdf" | project template | this Part, 1.2 |
| "SYS\Temp" + number + ".dat", "SYS\Temp.JD", "SYS\Temp.Mte", "SYS\Temp.qdf" | temporary document files (table below) | this Part |
| "Source\技术交底内容.pdf" | reference document opened from the Help menu | 1.1 |
| "Config.ini" | settings | 1.1 |
| "Info.SYS" | recent-files list | 1.2 |
)");
        QStringList spelled; // each quoted piece of the table, in order, with "/" for "\\"
        // Captures the text between each pair of double quotes.
        const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
        for (auto match = quoted.globalMatch(part); match.hasNext();)
            spelled << match.next().captured(1).replace(u'\\', u'/');
        // Ten pieces: two Data files, "SYS\Temp" and ".dat" as prefix and suffix, three more SYS
        // files, the Source document, Config.ini and Info.SYS.
        QCOMPARE(spelled.size(), 10);
        const QString library = spelled[0], projectTemplate = spelled[1], tempPrefix = spelled[2],
                      tempSuffix = spelled[3], edit = spelled[4], insert = spelled[5], styleCopy = spelled[6],
                      guide = spelled[7], config = spelled[8], recent = spelled[9];
        // "SYS/Temp" gives "SYS/", the part that becomes the process's temp folder.
        const QString sys = tempPrefix.section(u'/', 0, 0) + u'/';
        const QString userGuide = QStringLiteral("help/index.html"); // the program's own, not in the table
        // Temporary files go to this process's own folder, in either layout.
        const QString temp = ProcessTempFolder::ofProcess().path();
        // Swaps the leading "SYS/" for the process folder, so "SYS/Temp.JD" becomes temp +
        // "Temp.JD".
        const auto temporary = [&](const QString& spelling) { return temp + spelling.mid(sys.size()); };

        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The folder is given with and without a trailing slash, and both must give the same
        // paths. The "slash " prefix keeps the row names distinct.
        for (const QString& folder : {QStringLiteral("/opt/jd"), QStringLiteral("/opt/jd/")}) {
            const QByteArray tag = folder.endsWith(u'/') ? "slash " : "";
            const QString base = QStringLiteral("/opt/jd/");
            const ProgramPaths p(folder);
            QVERIFY(!p.isPerUser());
            QTest::newRow(tag + "library") << p.libraryDatabase() << base + library;
            QTest::newRow(tag + "bundled") << p.bundledLibrary() << base + library;
            QTest::newRow(tag + "template") << p.projectTemplate() << base + projectTemplate;
            QTest::newRow(tag + "sys") << p.sysFolder() << base + sys;
            // Number 0 gives "Temp0.dat" and 100000 gives "Temp100000.dat" in the process folder.
            QTest::newRow(tag + "temp 0") << p.tempDocument(0) << temporary(tempPrefix + u'0' + tempSuffix);
            QTest::newRow(tag + "temp max")
                << p.tempDocument(100000) << temporary(tempPrefix + QStringLiteral("100000") + tempSuffix);
            QTest::newRow(tag + "edit") << p.editTempFile() << temporary(edit);
            QTest::newRow(tag + "insert") << p.materialInsertFile() << temporary(insert);
            QTest::newRow(tag + "style copy") << p.styleCopy() << temporary(styleCopy);
            QTest::newRow(tag + "guide") << p.referenceDocument() << base + guide;
            QTest::newRow(tag + "user guide") << p.userGuide() << base + userGuide;
            QTest::newRow(tag + "config") << p.configFile() << base + config;
            QTest::newRow(tag + "recent") << p.recentFilesList() << base + recent;
        }
        const QString share = QStringLiteral("/usr/share/briefing/");
        const QString data = QStringLiteral("/home/u/.local/share/briefing/");
        const QString settings = QStringLiteral("/home/u/.config/briefing/");
        // Built from the program folder, the share folder and the user's data and settings
        // folders.
        const ProgramPaths u(QStringLiteral("/usr/bin"), share, {data, settings});
        QVERIFY(u.isPerUser());
        // The per-user library is the bare file name in the data folder, without the "Data/" part;
        // the bundled copy stays in the share folder.
        QTest::newRow("per-user library") << u.libraryDatabase() << data + QFileInfo(library).fileName();
        QTest::newRow("per-user bundled") << u.bundledLibrary() << share + library;
        QTest::newRow("per-user template") << u.projectTemplate() << share + projectTemplate;
        QTest::newRow("per-user sys") << u.sysFolder() << data + sys;
        QTest::newRow("per-user temp") << u.tempDocument(3) << temporary(tempPrefix + u'3' + tempSuffix);
        QTest::newRow("per-user edit") << u.editTempFile() << temporary(edit);
        QTest::newRow("per-user guide") << u.referenceDocument() << share + guide;
        QTest::newRow("per-user user guide") << u.userGuide() << share + userGuide;
        QTest::newRow("per-user config") << u.configFile() << settings + config;
        QTest::newRow("per-user recent") << u.recentFilesList() << settings + recent;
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
        // Relative to the temporary root, like the library and config columns.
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
        // A share folder without its marker does not count, so the layout stays portable in bin/.
        QTest::newRow("share folder without marker") << Setup::ShareWithoutMarker << false << "bin/"
                                                     << "bin/Data/JDInfo.qdf"
                                                     << "bin/Config.ini";
        // A read-only program folder alone makes the layout per-user, with bin/ still serving as
        // the share folder.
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
            // The bin folder is bind-mounted onto itself read-only.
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
        // The recent-files list sits in the same folder as the config file.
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
        // The bundled library is left readable by its owner only, so a write to it would fail.
        QVERIFY(QFile::setPermissions(share + QStringLiteral("/Data/JDInfo.qdf"), QFileDevice::ReadOwner));
        const QByteArray bundled = readFile(share + QStringLiteral("/Data/JDInfo.qdf"));
        // Above 4096 bytes, the copy is a real database and not an empty file.
        QVERIFY(bundled.size() > 4096);
        const auto start = [&] {
            return ProgramPaths::forProgram(root.filePath(QStringLiteral("bin")), userFoldersIn(root.path()));
        };

        const ProgramPaths first = start();
        // The user's library does not exist until prepareUserFiles runs.
        QVERIFY(!QFileInfo::exists(first.libraryDatabase()));
        first.prepareUserFiles();
        QCOMPARE(readFile(first.libraryDatabase()), bundled);
        QVERIFY(QFileInfo(first.configFile()).absoluteDir().exists());

        // The user's copy is changed so a second copy would be detected.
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
        // One row blocks the data folder with a file; the other points it at a small filesystem
        // with too little room.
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
            // Where the small filesystem can't be mounted, the full-disk row is skipped with its
            // reason.
            if (!small.isMounted())
                QSKIP(qPrintable(small.reason()));
            user.data = small.filePath(QStringLiteral("briefing"));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(user.data).path()));
            // A plain file stands at the data folder's path, so the folder can't be created.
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
            // After the full disk, the data folder holds no files, hidden ones included, so no
            // partial copy remains.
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
