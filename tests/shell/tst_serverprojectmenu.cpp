/*
 * Drives the main window's server-project commands end to end against a fresh team database on the
 * test program's PostgreSQL server: uploading an open project file, choosing it from the server
 * list, downloading it to a local file, and reopening it from the recent list. Each test gets its
 * own team database in init(), which also points the program's library at that server before the
 * window starts. cleanup() closes projects and points the library back at the program folder's
 * file before the base class tears the window down. A ScriptedPrompter answers every question and
 * records every message, so each test queues answers before it triggers an action and clears what
 * it has read.
 */
#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "model/Project.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "shell/Main.h"
#include "shell/RecentFiles.h"
#include "shell/ServerProjectCommands.h"
#include "support/EngineForTests.h"
#include "support/LibraryBackend.h"
#include "support/MainWindowTest.h"
#include "support/ServerProjectTeam.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// 文件 › 上传工程到服务器…, 打开服务器上的工程… and 下载到本机文件… in the main window,
// with the team library on the test program's server.
class TestServerProjectMenu : public MainWindowTest {
    Q_OBJECT

public:
    // Setup::Project makes the base class create a project fixture in init(), which
    // m_fixture->project and m_fixture->folder below rely on.
    TestServerProjectMenu()
        : MainWindowTest(Setup::Project)
    {
    }

private slots:
    // Runs once before any test, so the engine profile is chosen before the first document, as
    // useTestEngineProfile() requires.
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        // The base init() comes first: it makes the prompter and fixture that paths() and the
        // tests use.
        MainWindowTest::init();
        // A new team per test, so the server's project list starts empty for each test; the single
        // entry checked after the upload relies on that.
        m_team = LibraryBackend::newTeamDatabase();
        // Set before start(), so the window is built with the owner's server as its library.
        LibrarySource::current().useServer(m_team.owner, m_team.password);
        // Projects are made by the name the program's reviews carry.
        OfficeDocument::setAuthorName(QStringLiteral("王工"));
        // The window is built last, after the library source and the author name are in place.
        start();
    }

    void cleanup()
    {
        // Projects close while the server library is still current, before the source is switched
        // back to the file.
        closeProjects();
        // The next test's init() switches to a new server again.
        LibrarySource::current().useFile(paths().libraryDatabase());
        MainWindowTest::cleanup();
    }

    void uploadOpenDownloadAndRecent()
    {
        m_main->openProjectFiles({m_fixture->project});
        // The upload command may become enabled only after the file has opened, so this polls.
        QTRY_VERIFY(action("dxBarUploadProject")->isEnabled());
        // The answer must be queued before the trigger, because calls() is read right after
        // trigger() returns.
        m_prompter->queueName(true, QStringLiteral("滨江花园一期"));
        action("dxBarUploadProject")->trigger();
        // A name of one line, offered as the file's.
        QCOMPARE(m_prompter->calls().first().kind, ScriptedPrompter::Kind::Line);
        // completeBaseName drops only the last suffix, so a file a.b.KXF offers a.b.
        QCOMPARE(m_prompter->calls().first().given, QFileInfo(m_fixture->project).completeBaseName());
        QVERIFY2(
            m_prompter->messages().last().contains(QStringLiteral("工程已上传为服务器上的“滨江花园一期”")),
            qPrintable(m_prompter->messages().join(u'\n')));
        // A connection of the test's own, as the owner, checks what landed on the server without
        // going through the window.
        Connection server;
        server.setServer(m_team.owner, m_team.password);
        const QList<ServerProjects::Entry> entries = ServerProjects(server).list();
        QCOMPARE(entries.size(), 1);
        // The server id is what the project's location key is built from below.
        const qint64 id = entries.first().id;

        // The list shows the project; 打开 opens it in a window of its own.
        QTimer chooser;
        QStringList listed;
        // The dialog is modal, so trigger() blocks; this 20 ms timer keeps firing inside the
        // dialog's event loop, reads the list's first row and accepts, which chooses that row.
        connect(&chooser, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<ServerProjectDialog*>(QApplication::activeModalWidget());
            // Ticks that come before the dialog is up, or after it closes but before stop(), find
            // no dialog and do nothing.
            if (!dialog)
                return;
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ServerProjectList"));
            // Column 0 holds the project's name and column 1 the author name set in init(), as the
            // comparison below expects.
            listed << list->topLevelItem(0)->text(0) << list->topLevelItem(0)->text(1);
            dialog->accept();
        });
        chooser.start(20);
        action("dxBarOpenServerProject")->trigger();
        chooser.stop();
        QCOMPARE(listed, (QStringList{QStringLiteral("滨江花园一期"), QStringLiteral("王工")}));
        // Two windows: one for the uploaded file and one for the server project.
        QCOMPARE(m_main->projects().size(), 2);
        // The key that identifies the server project in the recent list and the menus, built from
        // the owner's address and the id.
        const QString key = ProjectLocation::ofServer(m_team.owner, id).key();
        QCOMPARE(m_main->recentFiles().first(), key);
        TFrmChild* onServer = m_main->projects().last();
        // Opening may finish after the dialog has closed, so these checks poll.
        QTRY_VERIFY(onServer->project().isOpen());
        QTRY_VERIFY(onServer->windowTitle().startsWith(QStringLiteral("滨江花园一期（")));
        // The recent list and the window menu name it, and the list remembers the name.
        const QString shown = QStringLiteral("滨江花园一期（服务器 %1）").arg(m_team.owner.host);
        // entryText drops everything up to the first space of the menu text before comparing.
        QCOMPARE(entryText("dxBarMRUFiles", key), shown);
        QCOMPARE(entryText("MenOpenFileItem", key), shown);
        // Reading the saved list back from disk shows that the name was written out as well as
        // held by the window.
        RecentFiles saved;
        saved.load(paths().recentFilesList());
        QCOMPARE(saved.paths().first(), key);
        QCOMPARE(saved.nameOf(key), shown);
        // Open again: the same window comes forward.
        chooser.start(20);
        // The timer chooses the same row again; the count stays at 2 because the existing window
        // is reused.
        action("dxBarOpenServerProject")->trigger();
        chooser.stop();
        QCOMPARE(m_main->projects().size(), 2);
        // Cleared so that calls().first() below is the download's question.
        m_prompter->clear();

        // 下载到本机文件 offers the project's name and says where the file went.
        const QString copy = m_fixture->folder.filePath(QStringLiteral("下载.KXF"));
        m_prompter->queueFile(copy);
        action("dxBarDownloadProject")->trigger();
        QCOMPARE(m_prompter->calls().first().kind, ScriptedPrompter::Kind::SaveFile);
        // The offer is the project's name plus .KXF in the home folder, as downloadOffersTheName
        // checks for other names.
        QCOMPARE(m_prompter->calls().first().request.directory,
                 QDir::home().filePath(QStringLiteral("滨江花园一期.KXF")));
        // The message shows the path with native separators.
        QVERIFY2(m_prompter->messages().last().contains(
                     QStringLiteral("已下载到“%1”").arg(QDir::toNativeSeparators(copy))),
                 qPrintable(m_prompter->messages().join(u'\n')));
        QVERIFY(QFile::exists(copy));
        Connection file(copy);
        // Compares the project tree rows in the downloaded file with the server's rows for the
        // same id; requiring at least three rows keeps two empty trees from passing as equal.
        const QStringList tree = projectTree(file, Statements::ServerProject::fileIndexRows());
        QVERIFY(tree.size() >= 3);
        QCOMPARE(tree, projectTree(server, Statements::ServerProject::indexRows(id)));

        // The recent entry opens the server project again.
        closeProjects();
        // Closing may finish later, so the count is polled.
        QTRY_COMPARE(m_main->projects().size(), 0);
        // Several menu entries share the object name dxBarMRUFiles; only the one whose data is the
        // key is triggered.
        for (QAction* entry : m_main->findChildren<QAction*>(QStringLiteral("dxBarMRUFiles"))) {
            if (entry->data().toString() == key)
                entry->trigger();
        }
        // Compared at once: the window is already there when trigger() returns, although its
        // location is polled below.
        QCOMPARE(m_main->projects().size(), 1);
        QTRY_VERIFY(m_main->projects().first()->project().location().isServerProject());
        // The remembered name is still shown after reopening from the recent list.
        QCOMPARE(entryText("dxBarMRUFiles", key), shown);
    }

    // The file a download is offered into: the project's name as a file name at home.
    void downloadOffersTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << QStringLiteral("滨江花园一期") << QStringLiteral("滨江花园一期.KXF");
        // A name with path separators and a colon still yields a single file in the home folder:
        // ../3#楼/地下室:一 becomes _3#楼_地下室_一.KXF.
        QTest::newRow("separators") << QStringLiteral("../3#楼/地下室:一")
                                    << QStringLiteral("_3#楼_地下室_一.KXF");
        // With no name, the id (7 here) makes the name.
        QTest::newRow("no name") << QString() << QStringLiteral("工程7.KXF");
    }

    void downloadOffersTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // Built directly from a location with id 7 and the row's name, without any window.
        const QString offered =
            ServerProjectCommands::suggestedFile(ProjectLocation::ofServer(m_team.owner, 7, name));
        QCOMPARE(offered, QDir::home().filePath(file));
    }

    // A reader's window has its changing commands grey already while the notice that
    // it is look-only is on screen, though the window before it was editable.
    void readerCommandsAreGreyWithTheNotice()
    {
        Connection file(m_fixture->project);
        Connection owner;
        owner.setServer(m_team.owner, m_team.password);
        // Uploaded as the owner through ServerProjects directly, without using the menu.
        const qint64 id = ServerProjects(owner).upload(file, QStringLiteral("滨江花园二期"), QString(), {});
        QSqlQuery grant(owner.database());
        // Runs each statement readerGrants lists for the member; QVERIFY2 shows the database error
        // when one fails.
        for (const QString& statement : ServerProjectTeam::readerGrants(m_team.member.user))
            QVERIFY2(grant.exec(statement), qPrintable(grant.lastError().text()));
        // From here on the program uses the member's account, so the server project opened below
        // is opened as that member.
        LibrarySource::current().useServer(m_team.member, m_team.password);
        // A project of the reader's own, open and editable beside it.
        m_main->openProjectFiles({m_fixture->project});
        // An editable window comes first, so the save command starts enabled and a grey one later
        // shows a change.
        QTRY_VERIFY(action("dxBarSave")->isEnabled());
        QStringList enabled;
        bool noticed = false;
        // Runs when a prompt is asked and ignores all but the look-only notice; for the notice it
        // records every changing command that is still enabled, and whether the active window's
        // document frame is still editable.
        m_prompter->whenAsked([&](const ScriptedPrompter::Call& call) {
            if (!call.text.contains(QStringLiteral("只有查看权限")))
                return;
            noticed = true;
            for (const char* name : {"dxBarSave", "dxBarAddDir", "dxBarNewJDMenu", "dxBarDelJd"}) {
                if (action(name)->isEnabled())
                    enabled << QString::fromLatin1(name);
            }
            TFrmChild* window = m_main->activeProject();
            if (window && !window->documentPane().frame().isReadOnly())
                enabled << QStringLiteral("document frame");
        });
        // Opens the server project through the recent-files handler with the member's key, without
        // any menu entry.
        m_main->dxBarMRUFilesClick(ProjectLocation::ofServer(m_team.member, id).key());
        QTRY_VERIFY(noticed);
        // Cleared before the function returns, since the handler holds references to enabled and
        // noticed.
        m_prompter->whenAsked({});
        QVERIFY2(enabled.isEmpty(), qPrintable(QStringLiteral("still enabled: ") + enabled.join(u',')));
        // Once the notice is gone the active window ends read-only and save stays grey.
        QTRY_VERIFY(m_main->activeProject() && m_main->activeProject()->isReadOnly());
        QVERIFY(!action("dxBarSave")->isEnabled());
        m_prompter->clear();
    }

    // With the library in its file there is no server to put projects on.
    void libraryFileRefusesServerProjects()
    {
        // Switched after the window has started with the server library, so only the source
        // changes.
        LibrarySource::current().useFile(paths().libraryDatabase());
        action("dxBarOpenServerProject")->trigger();
        // Exactly one prompt, whose message points to the library settings.
        QCOMPARE(m_prompter->calls().size(), 1);
        QVERIFY(m_prompter->calls().first().text.contains(QStringLiteral("素材库设置")));
        m_prompter->clear();
    }

private:
    // The text of the menu entry (objectName) that opens the entry key.
    QString entryText(const char* objectName, const QString& key) const
    {
        // Returns the text after the first space of the first entry with this object name whose
        // data is the key, or an empty string when none matches.
        for (QAction* entry : m_main->findChildren<QAction*>(QString::fromLatin1(objectName))) {
            if (entry->data().toString() == key)
                return entry->text().section(u' ', 1);
        }
        return {};
    }

    QAction* action(const char* name) const
    {
        auto* found = m_main->findChild<QAction*>(QString::fromLatin1(name));
        // A missing action aborts the whole test program, since every caller uses the result
        // without checking it.
        if (!found)
            qFatal("no action %s", name);
        return found;
    }

    // Replaced in each init(), so each test sees a team of its own.
    LibraryBackend::Team m_team;
};

QTEST_MAIN(TestServerProjectMenu)
#include "tst_serverprojectmenu.moc"
