/*
 * Tests how CommandLine::parse turns arguments into an action, resolved files and export settings
 * against a given current folder, then how the main window opens command-line files, remembers its
 * project folder, and reports versions in VersionInfo's text and the about box. The parse and
 * export cases are data-driven: each row gives the raw arguments and the expected results. The
 * window tests build on MainWindowTest, using start(), m_main, m_folder and m_prompter for the
 * main window, a temporary project folder and a scripted prompter. initTestCase points HOME at a
 * temporary directory so the documents folder lives below it, and init recreates that folder
 * before each test because one test deletes it.
 */
#include "data/ProcessTempFolder.h"
#include "frame/DocumentEngine.h"
#include "project/MDIChild.h"
#include "shell/About.h"
#include "shell/CommandLine.h"
#include "shell/Main.h"
#include "shell/VersionInfo.h"
#include "support/MainWindowTest.h"

#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Lets CommandLine::Action be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public MainWindowTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The user's documents folder is found below HOME.
        QVERIFY(m_home.isValid());
        // encodeName gives the path in the local 8-bit encoding that environment variables hold.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // With XDG_CONFIG_HOME unset, Qt's XDG-based locations fall back to paths below HOME,
        // which is now the temporary folder.
        qunsetenv("XDG_CONFIG_HOME");
        // Only a path here; the folder itself is made in init.
        m_documents = m_home.filePath(QStringLiteral("Documents"));
    }

    void cleanupTestCase()
    {
        // Its folder is below the temporary HOME, which goes first.
        ProcessTempFolder::removeOfProcess();
    }

    void init()
    {
        // mkpath also succeeds when the folder already exists, so this is harmless before tests
        // that never removed it.
        QVERIFY(QDir().mkpath(m_documents));
        // The base setup runs only after the documents folder exists.
        MainWindowTest::init();
    }

    void parse_data()
    {
        // onlyText is checked against CommandLine::runsWithoutWindow on the raw arguments,
        // independently of the parsed action.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("onlyText");
        using A = CommandLine::Action;
        // The first argument is the program's own name and never counts as a file, so this gives
        // Run with an empty file list.
        QTest::newRow("nothing") << QStringList{"briefing"} << A::Run << QStringList{} << false;
        // Relative names resolve against "/w/sub" with "." and ".." removed, e.g. "../x/./工程.KXF"
        // becomes "/w/x/工程.KXF"; the extension's letter case is kept as written.
        QTest::newRow("relative and absolute files")
            << QStringList{"briefing", "a.KXF", "/p/b.kxf", "../x/./工程.KXF"} << A::Run
            << QStringList{"/w/sub/a.KXF", "/p/b.kxf", "/w/x/工程.KXF"} << false;
        // After "--" every argument is a file, so "--help" resolves to "/w/sub/--help" and is not
        // treated as an option.
        QTest::newRow("a file named like an option after --")
            << QStringList{"briefing", "--", "--help"} << A::Run << QStringList{"/w/sub/--help"} << false;
        QTest::newRow("--help") << QStringList{"briefing", "--help"} << A::Help << QStringList{} << true;
        // Help wins over files given before it: the action is Help and the file list is empty.
        QTest::newRow("-h with a file")
            << QStringList{"briefing", "a.KXF", "-h"} << A::Help << QStringList{} << true;
        QTest::newRow("--version") << QStringList{"briefing", "--version"} << A::Version << QStringList{}
                                   << true;
        QTest::newRow("-v") << QStringList{"briefing", "-v"} << A::Version << QStringList{} << true;
        // Error is not a text-only run for runsWithoutWindow, unlike help or version.
        QTest::newRow("unknown option")
            << QStringList{"briefing", "--bogus"} << A::Error << QStringList{} << false;
        QTest::newRow("--self-check")
            << QStringList{"briefing", "--self-check"} << A::SelfCheck << QStringList{} << true;
        // An export fills project rather than files; exportArguments checks those fields.
        QTest::newRow("--export-pdf")
            << QStringList{"briefing", "--export-pdf", "a.KXF"} << A::ExportPdf << QStringList{} << true;
        QTest::newRow("--export-docx") << QStringList{"briefing", "--export-docx", "out", "a.KXF"}
                                       << A::ExportDocx << QStringList{} << true;
        // "--" also ends export options, so the word becomes an ordinary file to open.
        QTest::newRow("an export's file after --") << QStringList{"briefing", "--", "--export-pdf"} << A::Run
                                                   << QStringList{"/w/sub/--export-pdf"} << false;
    }

    // The files and the folder of the exports, relative ones taken from the current folder.
    void exportArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each expected row lists project, target and folder in that order.
        QTest::addColumn<QStringList>("expected"); // project, target, folder
        // With only a project, the target and folder stay empty.
        QTest::newRow("pdf beside the project")
            << QStringList{"briefing", "--export-pdf", "p.KXF"} << QStringList{"/w/sub/p.KXF", "", ""};
        // "--folder" may come before the export option; the project "../p.KXF" resolves from
        // "/w/sub" to "/w/p.KXF", while the folder value is kept as written and not made into a
        // path.
        QTest::newRow("pdf named, one folder")
            << QStringList{"briefing", "--folder", "基础", "--export-pdf", "../p.KXF", "/o/book.pdf"}
            << QStringList{"/w/p.KXF", "/o/book.pdf", "基础"};
        // The "--folder=value" form also works after the files, and the docx output folder "out"
        // resolves like a file to "/w/sub/out".
        QTest::newRow("docx") << QStringList{"briefing", "--export-docx", "out", "/p/p.KXF", "--folder=A B"}
                              << QStringList{"/p/p.KXF", "/w/sub/out", "A B"};
        // A server project's key is no path: it stays as written.
        QTest::newRow("pdf of a server project")
            << QStringList{"briefing", "--export-pdf", "postgresql://db.site:5432/team/project/7", "book.pdf"}
            << QStringList{"postgresql://db.site:5432/team/project/7", "/w/sub/book.pdf", ""};
        // A docx export of a server project needs only the output folder, which still resolves
        // against the current folder.
        QTest::newRow("docx of a server project")
            << QStringList{"briefing", "--export-docx", "out", "postgresql://db.site:5432/team/project/7"}
            << QStringList{"postgresql://db.site:5432/team/project/7", "/w/sub/out", ""};
    }

    // A server project has no folder to put its book beside.
    void serverProjectNeedsAPdf()
    {
        // Gives only the server key, with no output file after it.
        const CommandLine line =
            CommandLine::parse({QStringLiteral("briefing"), QStringLiteral("--export-pdf"),
                                QStringLiteral("postgresql://db.site:5432/team/project/7")},
                               QStringLiteral("/w"));
        // Without a PDF file name, parsing fails, and the text asks for the output PDF to be
        // written after the project.
        QCOMPARE(line.action, CommandLine::Action::Error);
        QVERIFY2(line.text.contains(QStringLiteral("请在工程后面写上输出的 PDF 文件")),
                 qPrintable(line.text));
    }

    void exportArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        const CommandLine line = CommandLine::parse(arguments, QStringLiteral("/w/sub"));
        // The three fields are compared as one list, so a failure shows all of them together.
        QCOMPARE((QStringList{line.project, line.target, line.folder}), expected);
        // An export never adds anything to the list of files to open.
        QVERIFY(line.files.isEmpty());
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        QFETCH(bool, onlyText);
        const CommandLine line = CommandLine::parse(arguments, QStringLiteral("/w/sub"));
        QCOMPARE(line.action, action);
        QCOMPARE(line.files, files);
        // runsWithoutWindow takes only the arguments, without the current folder.
        QCOMPARE(CommandLine::runsWithoutWindow(arguments), onlyText);
        if (action == CommandLine::Action::Help) {
            // The help text has to show the usage line with the file form and list the version
            // option.
            QVERIFY2(line.text.contains(QStringLiteral("[文件.KXF …]")), qPrintable(line.text));
            QVERIFY(line.text.contains(QStringLiteral("--version")));
        }
        if (action == CommandLine::Action::Error)
            QVERIFY2(line.text.contains(QStringLiteral("bogus")), qPrintable(line.text));
    }

    // The files of the command line open as Open opens them; one that is missing is
    // said and the others still open.
    void commandLineFilesOpen()
    {
        const QString a = m_folder->newProject(QStringLiteral("a.KXF"));
        // The two extensions differ in letter case, so both forms are opened.
        const QString b = m_folder->newProject(QStringLiteral("b.kxf"));
        // This path is never created.
        const QString missing = m_folder->filePath(QStringLiteral("gone.KXF"));
        start();
        // The missing file sits between the two good ones, so the test shows that opening
        // continues after it.
        m_main->openProjectFiles({a, missing, b});
        QCOMPARE(m_main->projects().size(), 2);
        QStringList shown;
        for (const TFrmChild* project : m_main->projects())
            shown << project->windowTitle();
        // The window titles are the full paths, in the order the files were given.
        QCOMPARE(shown, (QStringList{a, b}));
        // The prompter records each message as "caption|text", and exactly one is expected.
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|工程文件“%1”不存在。").arg(missing)});
        QVERIFY(m_main->recentFiles().contains(a));
        QVERIFY(m_main->recentFiles().contains(b));
        // A file that failed to open is not added to the recent files.
        QVERIFY(!m_main->recentFiles().contains(missing));
    }

    // New and Open start in the documents folder, then where the user last went, also
    // after a restart.
    void dialogsStartInTheFolderLastUsed()
    {
        start();
        // On a first start with nothing stored, the folder offered is the documents folder.
        QCOMPARE(m_main->projectFolder(), m_documents);
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("elsewhere")));
        const QString project = m_folder->newProject(QStringLiteral("elsewhere/p.KXF"));
        // The queued path answers the next file dialog in place of a user.
        m_prompter->queueFile(project);
        m_main->dxBarOpenClick();
        // The dialog opened in the documents folder; after the choice, the remembered folder
        // becomes the project's folder.
        QCOMPARE(m_prompter->calls().last().request.directory, m_documents);
        QCOMPARE(m_main->projectFolder(), QFileInfo(project).absolutePath());

        // The projects are closed as already agreed so that closing their windows asks nothing.
        for (TFrmChild* open : m_main->projects())
            open->closeAgreed();
        m_main->mdiArea()->closeAllSubWindows();
        // Destroying the main window ends the first run; the next start has to get the folder from
        // what was stored.
        m_main.reset();
        start();                          // a later start
        // An empty answer cancels New, so only the folder the dialog offered is checked.
        m_prompter->queueFile(QString()); // cancels
        m_main->dxBarNewFileClick();
        QCOMPARE(m_prompter->calls().last().request.directory, QFileInfo(project).absolutePath());
        // The folder is stored under "Folders/Projects" in the INI config file of the test folder.
        QCOMPARE(QSettings(m_folder->paths().configFile(), QSettings::IniFormat)
                     .value(QStringLiteral("Folders/Projects"))
                     .toString(),
                 QFileInfo(project).absolutePath());

        // A folder that went away is not offered; nor a documents folder that is missing.
        QVERIFY(QFile::remove(project));
        // Once the remembered folder is gone, projectFolder falls back to the documents folder.
        QVERIFY(QDir(QFileInfo(project).absolutePath()).removeRecursively());
        QCOMPARE(m_main->projectFolder(), m_documents);
        QVERIFY(QDir(m_documents).removeRecursively());
        // With the documents folder gone too, it falls back to the home folder.
        QCOMPARE(m_main->projectFolder(), QDir::homePath());
    }

    void versions_data()
    {
        // The first row uses the installed engine folder, so its expected line is computed with
        // the same VersionInfo::libreOffice call; the second names a folder that does not exist,
        // which is reported as not found with the path in parentheses.
        QTest::addColumn<QString>("engineFolder");
        QTest::addColumn<QString>("officeLine");
        QTest::newRow("installed LibreOffice")
            << DocumentEngine::instance().programFolder()
            << "LibreOffice " + VersionInfo::libreOffice(DocumentEngine::instance().programFolder());
        QTest::newRow("no LibreOffice") << "/nonexistent/program"
                                        << "LibreOffice：未找到（/nonexistent/program）";
    }

    void versions()
    {
        QFETCH(QString, engineFolder);
        QFETCH(QString, officeLine);
        // The text is exactly three lines joined by '\n': product, office suite, Qt.
        const QStringList lines = VersionInfo::text(engineFolder).split(u'\n');
        // The Qt line uses the runtime qVersion(), not the version the program was compiled
        // against.
        QCOMPARE(lines, (QStringList{QStringLiteral("墨川施工交底管理软件 2.0"), officeLine,
                                     QStringLiteral("Qt ") + QString::fromLatin1(qVersion())}));
    }

    void aboutBoxShowsTheVersions()
    {
        // This needs the engine installed; its version string has to be found.
        const QString office = VersionInfo::libreOffice(DocumentEngine::instance().programFolder());
        // Debian 12 has 7.4; any release looks like "7.4.7.2".
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)*$")).match(office).hasMatch(),
                 qPrintable(office));
        // The box is built but not shown; only its label text is read.
        TAboutBox about;
        // The label is found by its object name "VersionInfo".
        const auto* versions = about.findChild<QLabel*>(QStringLiteral("VersionInfo"));
        QVERIFY(versions);
        QCOMPARE(versions->text(), VersionInfo::text(DocumentEngine::instance().programFolder()));
        QVERIFY(versions->text().contains(office));
    }

private:
    // Serves as HOME for the whole run, and is deleted together with the test object.
    QTemporaryDir m_home;
    QString m_documents;
};

// QTEST_MAIN creates the application and runs the slots; the .moc include is needed because
// Q_OBJECT sits in a .cpp file.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
