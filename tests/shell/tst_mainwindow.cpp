/*
 * Tests the program's main window by triggering its actions by object name and checking the
 * results: menu and action state, the project windows that open, the recent-files list, the
 * prompts recorded by m_prompter and the lock files beside projects. Most tests first arrange
 * files in m_folder, then call start(), then queue file names and answers on m_prompter before the
 * action that will ask for them, and afterwards read back the recorded calls. The same executable
 * doubles as a second program instance: main() looks for openFlag and runs openAndWait instead of
 * the tests, and twoProgramsOnOneProject launches it through QProcess to hold a project open from
 * another process. The private action() helper resolves names and ends the run when one is
 * missing.
 */
#include "data/Connection.h"
#include "data/ProjectLock.h"
#include "frame/FramerControl.h"
#include "project/DocumentPane.h"
#include "project/GcInfo.h"
#include "project/MDIChild.h"
#include "resources/Pictures.h"
#include "shell/Main.h"
#include "shell/ReferenceViewer.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "support/Files.h"
#include "support/MainWindowTest.h"
#include "support/ReadOnlyMount.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// The exact set of actions dxBarGroupMDI must return. commandTable compares both the count and the
// set, so the order does not matter but a duplicate or a missing entry fails.
const QStringList groupMembers = {
    "dxBarClose",        "dxBarSaveAs",      "dxBarPageSet",       "dxBarPreview",        "dxBarPrint",
    "dxBarAddDir",       "dxBarAddDirChild", "dxBarAutoJD",        "dxBarNewJDMenu",      "dxBarDelJd",
    "dxBarReNameJD",     "dxBarFindJd",      "dxBarPringAll",      "dxBarGcInfo",         "dxBarButton4",
    "dxBarButton5",      "dxBarButton21",    "dxBarButton22",      "dxBarButton23",       "dxBarButton7",
    "dxBarButton6",      "dxBarExportPdf",   "dxBarSaveWord",      "dxBarSave",           "dxBarExportBook",
    "dxBarExportFolder", "dxBarExportZip",   "dxBarUploadProject", "dxBarDownloadProject"};

// Checked against argv[1] in main(); with it the command line must hold exactly the program folder
// and the project path after it (argc 4).
const char openFlag[] = "--open-and-wait";

// Another running program: opens the project in a main window of its own, says whether
// it could write it, and keeps it open until its input ends.
int openAndWait(const QString& programFolder, const QString& project)
{
    // Made before the window so every prompt the window raises goes to it; its unanswered() count
    // becomes this process's exit status, which twoProgramsOnOneProject expects to be 0 after a
    // normal end.
    ScriptedPrompter prompter;
    int status = 0;
    {
        // The inner scope destroys the window, and its project windows with it, before the status
        // is returned, so whatever they release on destruction is gone by the time the process
        // exits.
        TFrmMain main{ProgramPaths(programFolder)};
        main.openProjectFiles({project});
        // Only one writable project window counts as "open"; a read-only one or none reports "not
        // open", and the parent test stops on anything but "open".
        const bool open = main.projects().size() == 1 && !main.projects().first()->isReadOnly();
        std::printf("%s\n", open ? "open" : "not open");
        // stdout is a pipe to the parent here, so without the flush the line could sit in the
        // buffer and the parent's canReadLine() would wait until its timeout.
        std::fflush(stdout);
        // Blocks until the parent closes its write channel. If the parent kills the process
        // instead, nothing after this loop runs, which the killed case relies on to leave a lock
        // file behind.
        while (std::getchar() != EOF) {
        }
        // Each window is marked with closeAgreed() before closeAllSubWindows(), as the tests do
        // before closing windows without any queued answer.
        for (TFrmChild* window : main.projects())
            window->closeAgreed();
        main.mdiArea()->closeAllSubWindows();
        // Closed subwindows are deleted later; delivering those deletions here destroys them while
        // the prompter still exists, before the scope ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        status = prompter.unanswered();
    }
    return status;
}

// The prompter records a message as caption and text joined by "|"; this is the whole text
// exitQuestion expects when no project window is open.
const QString exitMessage = QStringLiteral("提示|你真的要退出\"墨川施工交底管理软件\"吗？");

// The question asked before one project window closes, with the window's path set between fixed
// lines; tests compare the complete string.
QString closeQuestion(const QString& path)
{
    return QStringLiteral("提示|墨川工程交底文件：\n\n") + path + QStringLiteral("\n\n您真的要关闭此文件吗?");
}

} // namespace

class TestMainWindow : public MainWindowTest {
    Q_OBJECT

private slots:

    // With no project open: the MDI group is exactly groupMembers and all disabled, the main
    // shortcuts are set, the file menu's access keys are unique, texts and status tips match, menu
    // and toolbar actions share pictures, and the five top menus come in order.
    void commandTable()
    {
        start();
        QStringList names;
        // Every group member must start disabled; the object name is the failure text so a failing
        // action is named.
        for (QAction* action : m_main->dxBarGroupMDI()) {
            names << action->objectName();
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
        }
        // The count is checked besides the set, because two equal names would collapse in the set
        // and pass unnoticed.
        QCOMPARE(names.size(), groupMembers.size());
        QCOMPARE(QSet<QString>(names.begin(), names.end()),
                 QSet<QString>(groupMembers.begin(), groupMembers.end()));

        QCOMPARE(action("dxBarNewFile")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(action("dxBarOpen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(action("dxBarExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        QCOMPARE(action("dxBarPrint")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        // Each access key of the file menu picks one command.
        QStringList keys;
        // The first menu of the menu bar is taken as the file menu; only its direct entries are
        // scanned.
        const QList<QAction*> fileMenu = m_main->menuBar()->actions().first()->menu()->actions();
        for (QAction* entry : fileMenu) {
            // The character after the first "&" is the access key, upper-cased so "&f" and "&F"
            // clash. For "另存为(&A)..." this yields "A".
            const int amp = entry->text().indexOf(u'&');
            if (amp >= 0 && !entry->isSeparator())
                keys << entry->text().mid(amp + 1, 1).toUpper();
        }
        // A set as large as the list means no two entries share a key.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        QVERIFY(keys.contains("F") && keys.contains("W"));
        QCOMPARE(action("dxBarSaveAs")->text(), QStringLiteral("另存为(&A)..."));
        QCOMPARE(action("dxBarSave")->text(), QStringLiteral("保存(&S)"));
        QCOMPARE(action("dxBarSave")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        // A hint drops only the "&" (and Save As's dots).
        QCOMPARE(action("dxBarSaveAs")->statusTip(), QStringLiteral("另存为(A)"));
        QCOMPARE(action("dxBarNewFile")->statusTip(), QStringLiteral("新建(N)"));
        QCOMPARE(action("dxBarOfficeMenu")->statusTip(), QStringLiteral("Office菜单(M)"));
        QCOMPARE(action("dxBarButton4")->statusTip(), QStringLiteral("打印预览"));
        QVERIFY(action("dxBarNewFile")->isEnabled());
        QVERIFY(action("dxBarJdPdf")->isEnabled());
        // The same picture in menu and toolbar.
        QCOMPARE(action("dxBarNewFile")->icon().pixmap(16).toImage(),
                 action("dxBarButton1")->icon().pixmap(16).toImage());
        QCOMPARE(action("dxBarGcInfo")->icon().pixmap(16).toImage(),
                 action("dxBarButton6")->icon().pixmap(16).toImage());
        // The close command carries no picture at all.
        QVERIFY(action("dxBarClose")->icon().isNull());

        QStringList menus;
        for (QAction* menu : m_main->menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"文件(&F)", "编辑(&E)", "资源(&S)", "窗口(&W)", "帮助(&H)"}));
    }

    // Opening a project enables the group and records it as open; closing it with a yes disables
    // the group again, empties the open-window list and keeps the path in recent files.
    void groupFollowsProjectWindows()
    {
        start();
        const QString project = m_folder->newProject();
        // The file dialog is answered within trigger(), so the window count can be checked right
        // after it returns.
        m_prompter->queueFile(project);
        action("dxBarOpen")->trigger();
        QCOMPARE(m_main->projects().size(), 1);
        QCOMPARE(m_main->projects().first()->windowTitle(), project);
        // 0 for a project opened from disk; newAndSaveAs expects 2 for one made with New.
        QCOMPARE(m_main->projects().first()->Tag, 0);
        // The group is enabled once the window has loaded, which comes after trigger() returns,
        // hence the polling.
        QTRY_VERIFY(action("dxBarGcInfo")->isEnabled());
        QVERIFY(action("dxBarButton21")->isEnabled());
        QCOMPARE(m_main->openWindows(), QStringList{project});

        m_prompter->queueQuestion(true);
        action("dxBarClose")->trigger();
        QTRY_VERIFY(!action("dxBarGcInfo")->isEnabled()); // once the window is gone
        QCOMPARE(m_main->projects().size(), 0);
        QCOMPARE(m_prompter->messages(), QStringList{closeQuestion(project)});
        QVERIFY(m_main->openWindows().isEmpty());
        QCOMPARE(m_main->recentFiles(), QStringList{project});
    }

    // The rows give the Config.ini contents and the pressed states expected. Only OfficeMenu=1
    // under [System] presses the menu button; the bar stays pressed unless OfficeBar=0. A missing
    // file, another section, a value of 2 or text all fall back to menu off and bar on.
    void officeSettings_data()
    {
        QTest::addColumn<QByteArray>("config"); // null: no Config.ini
        QTest::addColumn<bool>("menuPressed");
        QTest::addColumn<bool>("barPressed");
        // A null array means no file is written at all, which differs from an empty file.
        QTest::newRow("no file") << QByteArray() << false << true;
        QTest::newRow("both on") << QByteArray("[System]\r\nOfficeMenu=1\r\nOfficeBar=1\r\n") << true << true;
        QTest::newRow("value 2") << QByteArray("[System]\r\nOfficeMenu=2\r\n") << false << true;
        QTest::newRow("not a number")
            << QByteArray("[System]\r\nOfficeMenu=yes\r\nOfficeBar=abc\r\n") << false << true;
        QTest::newRow("bar off") << QByteArray("[System]\r\nOfficeBar=0\r\n") << false << false;
        QTest::newRow("other section") << QByteArray("[Other]\r\nOfficeMenu=1\r\n") << false << true;
    }

    // Checks the buttons follow Config.ini at start, a loaded project window's frame follows the
    // buttons, and one click toggles the setting, the file and the active frame together.
    void officeSettings()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, menuPressed);
        QFETCH(bool, barPressed);
        // QByteArray() is null while QByteArray("") is not, so only the "no file" row skips the
        // write.
        if (!config.isNull()) {
            QFile file(m_folder->paths().configFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config);
        }
        start();
        QCOMPARE(action("dxBarOfficeMenu")->isChecked(), menuPressed);
        QCOMPARE(action("dxBarOfficeBar")->isChecked(), barPressed);

        // A project window takes the settings when it has loaded.
        m_prompter->queueFile(m_folder->newProject());
        action("dxBarOpen")->trigger();
        TFrmChild* project = m_main->projects().first();
        QTRY_VERIFY(action("dxBarGcInfo")->isEnabled());
        // The frame's menu bar and toolbars take the pressed states, read only after the window
        // has loaded.
        QCOMPARE(project->documentPane().frame().Menubar(), menuPressed);
        QCOMPARE(project->documentPane().frame().Toolbars(), barPressed);

        // A click presses the button, writes the file at once and sets the active frame.
        action("dxBarOfficeMenu")->trigger();
        // One click inverts the state: unpressed becomes setting 1, pressed becomes 0. A fresh
        // QSettings reads the file back, so the value must already be written, as "0" or "1".
        QCOMPARE(m_main->OfficeMenuSetting(), menuPressed ? 0 : 1);
        QCOMPARE(QSettings(m_folder->paths().configFile(), QSettings::IniFormat)
                     .value("System/OfficeMenu")
                     .toString(),
                 menuPressed ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(project->documentPane().frame().Menubar(), !menuPressed);
    }

    // With no project window, a click changes only the setting and Config.ini. Two windows opened
    // afterwards both load with the bar off, and the next click turns it back on in the active
    // window alone.
    void officeSwitchChangesOnlyTheActiveFrame()
    {
        start();
        action("dxBarOfficeBar")->trigger(); // no project window: the file and the setting
        QCOMPARE(m_main->OfficeBarSetting(), 0);
        QCOMPARE(QSettings(m_folder->paths().configFile(), QSettings::IniFormat)
                     .value("System/OfficeBar")
                     .toString(),
                 QStringLiteral("0"));

        m_prompter->queueFile(m_folder->newProject(QStringLiteral("a.KXF")));
        action("dxBarOpen")->trigger();
        m_prompter->queueFile(m_folder->newProject(QStringLiteral("b.KXF")));
        action("dxBarOpen")->trigger();
        const QList<TFrmChild*> projects = m_main->projects();
        // Both windows take OfficeBar=0 when they load, which happens asynchronously.
        QTRY_VERIFY(!projects[0]->documentPane().frame().Toolbars() &&
                    !projects[1]->documentPane().frame().Toolbars());
        // The last window opened is expected to become active; waiting for it makes the second
        // click target that window.
        QTRY_COMPARE(m_main->activeProject(), projects[1]);
        action("dxBarOfficeBar")->trigger();
        // The other window keeps its bar off, so the switch does not go through every frame.
        QVERIFY(projects[1]->documentPane().frame().Toolbars());
        QVERIFY(!projects[0]->documentPane().frame().Toolbars());
    }

    // Info.SYS holds one path per line with CRLF, read in order. A missing entry gives a question,
    // keeps its place and opens nothing; a present one opens and moves to the front; clicking it
    // again only activates it; on exit the list is rewritten in its new order.
    void recentFileCommands()
    {
        const QString present = m_folder->newProject(QStringLiteral("present.KXF"));
        const QString missing = m_folder->filePath(QStringLiteral("gone.KXF"));
        QFile list(m_folder->paths().recentFilesList());
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The missing path comes first so that moving the present one to the front shows in the
        // order.
        list.write((missing + "\r\n" + present + "\r\n").toUtf8());
        list.close();
        start();
        QCOMPARE(m_main->recentFiles(), (QStringList{missing, present}));

        // Called directly with the path, as a recent-files entry would.
        m_main->dxBarMRUFilesClick(missing);
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("询问|文件：\n\r") + missing +
                                                     QStringLiteral("\n\r文件不存在,请重新检查后再试？")});
        QCOMPARE(m_main->recentFiles(), (QStringList{missing, present}));
        QVERIFY(m_main->projects().isEmpty());

        m_main->dxBarMRUFilesClick(present);
        QCOMPARE(m_main->projects().size(), 1);
        // From {missing, present} the opened path moves to the front: {present, missing}.
        QCOMPARE(m_main->recentFiles(), (QStringList{present, missing}));

        // Already open: its window is activated, nothing else changes.
        m_prompter->clear();
        m_main->dxBarMRUFilesClick(present);
        QCOMPARE(m_main->projects().size(), 1);
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|此文件当前已打开,已为你激活此文件的窗口")});
        QCOMPARE(m_main->recentFiles(), (QStringList{present, missing}));

        // The list is kept in Info.SYS when the program ends.
        m_prompter->queueQuestion(true);
        QVERIFY(m_main->close());
        QVERIFY(list.open(QIODevice::ReadOnly));
        // The rewritten list has the same form as the one read: UTF-8, each path followed by CRLF,
        // most recent first.
        QCOMPARE(list.readAll(), (present + "\r\n" + missing + "\r\n").toUtf8());
    }

    // Four spellings of the same file: the literal path, one through "." and "..", a link to the
    // file, and a path through a link to its folder. The program must see through each of them.
    void sameFileTwice_data()
    {
        QTest::addColumn<QString>("spelling"); // of folder/project.KXF
        QTest::newRow("same path") << QStringLiteral("folder/project.KXF");
        QTest::newRow("roundabout") << QStringLiteral("folder/./sub/../project.KXF");
        QTest::newRow("file link") << QStringLiteral("link.KXF");
        QTest::newRow("folder link") << QStringLiteral("linked/project.KXF");
    }

    void sameFileTwice()
    {
        QFETCH(QString, spelling);
        // folder/sub must exist so that "sub/.." in the roundabout spelling resolves.
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("folder/sub")));
        const QString project = m_folder->newProject(QStringLiteral("folder/project.KXF"));
        QVERIFY(QFile::link(project, m_folder->filePath(QStringLiteral("link.KXF"))));
        QVERIFY(QFile::link(m_folder->filePath(QStringLiteral("folder")),
                            m_folder->filePath(QStringLiteral("linked"))));
        const QString other = m_folder->newProject(QStringLiteral("other.KXF"));
        const QString spelled = m_folder->filePath(spelling);
        start();
        m_prompter->queueFile(project);
        action("dxBarOpen")->trigger();
        m_prompter->queueFile(other);
        action("dxBarOpen")->trigger();
        TFrmChild* first = m_main->projects().first();
        // The window opened last becomes active, so activation of the first window can be seen.
        QTRY_COMPARE(m_main->activeProject(), m_main->projects().last());

        // Open, a recent file and the window list each go to the window there is.
        const QString activated = QStringLiteral("提示|此文件当前已打开,已为你激活此文件的窗口");
        m_prompter->clear();
        m_prompter->queueFile(spelled);
        action("dxBarOpen")->trigger();
        QCOMPARE(m_main->activeProject(), first);
        QCOMPARE(m_prompter->messages(), QStringList{activated});
        // The second window is made active again before each route, so each must move activation
        // back to the first.
        m_main->mdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(m_main->projects().last()->parentWidget()));
        m_prompter->clear();
        m_main->dxBarMRUFilesClick(spelled);
        QCOMPARE(m_main->activeProject(), first);
        QCOMPARE(m_prompter->messages(), QStringList{activated});
        m_main->mdiArea()->setActiveSubWindow(
            qobject_cast<QMdiSubWindow*>(m_main->projects().last()->parentWidget()));
        m_prompter->clear();
        // The window list activates the existing window without any message, unlike Open and the
        // recent list.
        m_main->MenOpenFileItemClick(spelled);
        QCOMPARE(m_main->activeProject(), first);
        QVERIFY(m_prompter->messages().isEmpty());

        // No second window is made; the open windows keep their first spellings, and recent files
        // stay {other, project} from the two opens, with no spelled variant added.
        QCOMPARE(m_main->projects().size(), 2);
        QCOMPARE(m_main->openWindows(), (QStringList{project, other}));
        QCOMPARE(m_main->recentFiles(), (QStringList{other, project}));
    }

    // New and Save As aimed at the file of an open project, by its own path or by another
    // spelling, must both be refused.
    void writingOverAnOpenProjectIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("spelling"); // of a.KXF
        QTest::newRow("new") << QStringLiteral("dxBarNewFile") << QStringLiteral("a.KXF");
        QTest::newRow("new, other spelling")
            << QStringLiteral("dxBarNewFile") << QStringLiteral("sub/../a.KXF");
        QTest::newRow("save as") << QStringLiteral("dxBarSaveAs") << QStringLiteral("a.KXF");
        QTest::newRow("save as, link") << QStringLiteral("dxBarSaveAs") << QStringLiteral("link.KXF");
    }

    void writingOverAnOpenProjectIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, spelling);
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("sub")));
        const QString a = m_folder->newProject(QStringLiteral("a.KXF"));
        QVERIFY(QFile::link(a, m_folder->filePath(QStringLiteral("link.KXF"))));
        {
            // Unlike the template, so that a copy over it would show.
            Connection connection(a);
            connection.execute(
                {QStringLiteral("INSERT INTO JdIndex (Name) VALUES (?)"), {QStringLiteral("标记")}});
        }
        const QByteArray before = readFile(a);
        start();
        m_prompter->queueFile(a);
        action("dxBarOpen")->trigger();
        m_prompter->queueFile(m_folder->newProject(QStringLiteral("b.KXF")));
        action("dxBarOpen")->trigger();
        // b was opened last, so Save As would copy b's file over a; New would copy the template
        // over it.
        QTRY_VERIFY(action("dxBarSaveAs")->isEnabled());

        const QString spelled = m_folder->filePath(spelling);
        m_prompter->clear();
        m_prompter->queueFile(spelled);
        action(command.toLatin1().constData())->trigger();
        // The refusal is an Error prompt quoting the path as the user gave it, not the resolved
        // one.
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QCOMPARE(m_prompter->calls().last().text,
                 QStringLiteral("“%1”已在本程序中打开，不能覆盖。").arg(spelled));
        // a keeps its bytes, row included, and both windows stay open.
        QCOMPARE(readFile(a), before);
        QCOMPARE(m_main->projects().size(), 2);
    }

    void projectOpenInAnotherInstance_data()
    {
        QTest::addColumn<bool>("readOnly"); // the answer
        QTest::newRow("yes: read-only") << true;
        QTest::newRow("no: not at all") << false;
    }

    // A lock taken by a ProjectLock in this test process makes the program ask whether to open
    // read-only. A yes gives one read-only window and a recent entry, a no gives neither; New over
    // the same path is refused either way.
    void projectOpenInAnotherInstance()
    {
        QFETCH(bool, readOnly);
        const QString project = m_folder->newProject();
        // lock() must return Locked here, meaning this object now holds the lock the program will
        // find.
        ProjectLock elsewhere(project);
        QCOMPARE(elsewhere.lock(), ProjectLock::State::Locked);
        start();
        m_prompter->queueFile(project);
        m_prompter->queueQuestion(readOnly);
        action("dxBarOpen")->trigger();
        QCOMPARE(
            m_prompter->messages(),
            QStringList{QStringLiteral("提示|工程文件“%1”已在另一个程序窗口中打开。\n\n以只读方式打开吗？")
                            .arg(project)});
        QCOMPARE(m_main->projects().size(), readOnly ? 1 : 0);
        QCOMPARE(m_main->recentFiles(), readOnly ? QStringList{project} : QStringList{});
        if (readOnly) {
            QVERIFY(m_main->projects().first()->isReadOnly());
            // What would change the project is greyed out; what only reads it is not.
            QTRY_VERIFY(action("dxBarFindJd")->isEnabled()); // loaded
            for (const char* name :
                 {"dxBarAutoJD", "dxBarNewJDMenu", "dxBarAddDir", "dxBarDelJd", "dxBarReNameJD", "dxBarSave",
                  "dxBarButton21", "dxBarButton22", "dxBarButton23"})
                QVERIFY2(!action(name)->isEnabled(), name);
            for (const char* name : {"dxBarFindJd", "dxBarPrint", "dxBarExportBook", "dxBarGcInfo"})
                QVERIFY2(action(name)->isEnabled(), name);
            // The index's own menu says the same.
            auto* menu = m_main->projects().first()->findChild<QMenu*>(QStringLiteral("dxBarPMenuIndex"));
            for (const char* name :
                 {"dxBarAutoJD", "dxBarNewJD", "dxBarAddDir", "dxBarDelDoc", "dxBarImportFolder"})
                QVERIFY2(!menu->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), name);
            QVERIFY(menu->findChild<QAction*>(QStringLiteral("dxBarFindDoc"))->isEnabled());
        }

        // New does not write over it either.
        m_prompter->clear();
        m_prompter->queueFile(project);
        action("dxBarNewFile")->trigger();
        // The refusal names where the project is open: in this program when the read-only window
        // exists, in another program window when it was not opened here.
        const QString where =
            readOnly ? QStringLiteral("已在本程序中打开") : QStringLiteral("已在另一个程序窗口中打开");
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|“%1”%2，不能覆盖。").arg(project, where)});
        QCOMPARE(m_main->projects().size(), readOnly ? 1 : 0);
    }

    // An open writable window holds the project's lock: a second ProjectLock finds it held, by
    // this process, with the lock file in the project's folder; once the window is gone the lock
    // can be taken.
    void windowHoldsTheLockWhileItLives()
    {
        const QString project = m_folder->newProject();
        start();
        m_prompter->queueFile(project);
        action("dxBarOpen")->trigger();
        QVERIFY(!m_main->projects().first()->isReadOnly());
        ProjectLock other(project);
        QCOMPARE(other.lock(), ProjectLock::State::HeldElsewhere);
        QCOMPARE(other.holder().process, ProcessIdentity::current());
        QCOMPARE(QFileInfo(other.lockFilePath()).dir(), QFileInfo(project).dir());

        QTRY_VERIFY(action("dxBarGcInfo")->isEnabled()); // the window has loaded
        m_prompter->queueQuestion(true);
        action("dxBarClose")->trigger();
        QTRY_VERIFY(!action("dxBarGcInfo")->isEnabled()); // once the window is gone
        // After the window is destroyed the lock is free, so this lock() now succeeds.
        QCOMPARE(other.lock(), ProjectLock::State::Locked);
    }

    // The main window goes with its project windows, open or closed and not yet deleted:
    // each goes while the window and its MDI area are whole, and lets its lock go.
    void projectWindowsGoWithTheMainWindow_data()
    {
        QTest::addColumn<bool>("closeFirst");
        QTest::newRow("open") << false;
        QTest::newRow("closed, delete pending") << true;
    }

    // The QPointers record each project window and become null once it is deleted, which shows
    // every window went with the main window and none was left.
    void projectWindowsGoWithTheMainWindow()
    {
        QFETCH(bool, closeFirst);
        const QStringList files{m_folder->newProject(QStringLiteral("one.KXF")),
                                m_folder->newProject(QStringLiteral("two.KXF"))};
        start();
        m_main->openProjectFiles(files);
        QCOMPARE(m_main->projects().size(), 2);
        QTRY_VERIFY(action("dxBarGcInfo")->isEnabled()); // loaded
        QList<QPointer<TFrmChild>> windows;
        for (TFrmChild* project : m_main->projects()) {
            // Marked agreed so that destroying the main window asks no close question for it.
            project->closeAgreed();
            windows << project;
        }
        // Closing schedules the subwindows' deletion, but the main window is reset before the
        // event loop delivers it, which is the pending case the row names.
        if (closeFirst)
            m_main->mdiArea()->closeAllSubWindows();
        m_main.reset();
        for (const QPointer<TFrmChild>& window : std::as_const(windows))
            QVERIFY(window.isNull());
        for (const QString& file : files)
            QCOMPARE(ProjectLock(file).lock(), ProjectLock::State::Locked);
    }

    // A lock of another user or computer: 是 opens read-only, 否 opens nothing, 强制打开
    // takes the lock over only after a second warning. Their lock is never removed.
    void projectOpenedByAnotherUser_data()
    {
        // answer is the index of the button picked in the three-way choice; warningAnswers are the
        // answers queued for the second warning, if one comes.
        QTest::addColumn<int>("answer"); // 0 是, 1 否, 2 强制打开
        QTest::addColumn<QList<bool>>("warningAnswers");
        QTest::addColumn<int>("windows");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("yes: read-only") << 0 << QList<bool>{} << 1 << true;
        QTest::newRow("no: not at all") << 1 << QList<bool>{} << 0 << false;
        QTest::newRow("force, then no") << 2 << QList<bool>{false} << 0 << false;
        QTest::newRow("force, then yes") << 2 << QList<bool>{true} << 1 << false;
    }

    void projectOpenedByAnotherUser()
    {
        QFETCH(int, answer);
        QFETCH(QList<bool>, warningAnswers);
        QFETCH(int, windows);
        QFETCH(bool, readOnly);
        const QString project = m_folder->newProject();
        // Starting from this process's holder, the user names, host and opening time are replaced,
        // so the lock reads as another user's on another computer.
        ProjectLock::Holder other = ProjectLock::Holder::ofThisProcess();
        other.fullName = QStringLiteral("王工");
        other.login = QStringLiteral("wang");
        other.host = QStringLiteral("site-office-7");
        other.opened = QDateTime(QDate(2024, 3, 5), QTime(8, 9));
        const QString lockFile = ProjectLock::lockFileOf(project);
        // The lock file is written directly in the form the program reads.
        QVERIFY(writeFile(lockFile, other.toLine()));

        start();
        m_prompter->queueFile(project);
        m_prompter->queueChoice(answer);
        for (bool yes : warningAnswers)
            m_prompter->queueQuestion(yes);
        action("dxBarOpen")->trigger();
        // Call 0 is the file dialog and call 1 the choice; value() gives a default Call if it is
        // missing, so a missing choice fails the comparison rather than crashing.
        const ScriptedPrompter::Call asked = m_prompter->calls().value(1);
        QCOMPARE(asked.kind, ScriptedPrompter::Kind::Choice);
        QCOMPARE(asked.caption, QStringLiteral("提示"));
        QCOMPARE(asked.text,
                 QStringLiteral("工程“project.KXF”已由 王工（wang） 在 site-office-7 上于 2024-03-05 08:09 "
                                "打开。以只读方式打开吗？"));
        QCOMPARE(asked.answers, (QStringList{"是(&Y)", "否(&N)", "强制打开(&F)"}));
        // messages() leaves out file dialogs: one entry for the choice plus one for each warning
        // asked.
        QCOMPARE(m_prompter->messages().size(), 1 + warningAnswers.size());
        if (!warningAnswers.isEmpty()) {
            QCOMPARE(m_prompter->calls().last().caption, QStringLiteral("警告"));
            QVERIFY(
                m_prompter->calls().last().text.contains(QStringLiteral("王工（wang） 在 site-office-7")));
        }
        QCOMPARE(m_main->projects().size(), windows);
        QCOMPARE(m_main->recentFiles(), windows ? QStringList{project} : QStringList{});
        if (windows)
            QCOMPARE(m_main->projects().first()->isReadOnly(), readOnly);
        // Only an opened writable window means the lock was taken over. For "force, then yes" that
        // is 1 window and not read-only, so the lock file must differ from theirs; in the other
        // rows it stays byte for byte.
        const bool forced = windows && !readOnly;
        QCOMPARE(readFile(lockFile) == other.toLine(), !forced);

        // Writing over it is refused with the holder's name, unless the lock is ours now.
        if (!windows) {
            m_prompter->clear();
            m_prompter->queueFile(project);
            // With nothing open, New over the project is refused with the holder's description
            // instead.
            action("dxBarNewFile")->trigger();
            QCOMPARE(m_prompter->messages(),
                     QStringList{
                         QStringLiteral("提示|“%1”已由 王工（wang） 在 site-office-7 上于 2024-03-05 08:09 "
                                        "打开，不能覆盖。")
                             .arg(project)});
        }
        closeProjects();
        QTRY_COMPARE(m_main->projects().size(), 0);
        // Our forced lock is removed when the window closes; theirs stays in every other row.
        QTRY_COMPARE(QFile::exists(lockFile), !forced);
    }

    // A lock of this computer whose process has ended (here: before a reboot) goes
    // without a question, whoever made it.
    void staleLockIsTakenOverSilently()
    {
        const QString project = m_folder->newProject();
        ProjectLock::Holder before = ProjectLock::Holder::ofThisProcess();
        before.login = QStringLiteral("wang");
        // The holder keeps this process's pid and start time but takes a fixed third value, and
        // the program must treat that process as ended even though the pid matches.
        before.process = ProcessIdentity(before.process.pid(), before.process.startTime(),
                                         "00000000-0000-4000-8000-000000000000");
        QVERIFY(writeFile(ProjectLock::lockFileOf(project), before.toLine()));
        start();
        m_prompter->queueFile(project);
        action("dxBarOpen")->trigger();
        // No prompt at all: the lock is replaced without asking.
        QCOMPARE(m_prompter->messages(), QStringList{});
        QCOMPARE(m_main->projects().size(), 1);
        QVERIFY(!m_main->projects().first()->isReadOnly());
        // The lock file now names this process.
        QCOMPARE(ProjectLock::Holder::parse(readFile(ProjectLock::lockFileOf(project)))->process,
                 ProcessIdentity::current());
    }

    // Another running program (its own runtime folder) has the project open: this one
    // asks and opens it read-only. After the other ends, normally or killed, the
    // project opens here without a question.
    void twoProgramsOnOneProject_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("other ends normally") << false;
        QTest::newRow("other is killed") << true;
    }

    // A second process runs this binary in openFlag mode and holds the project open. This one
    // asks, gets a yes, opens read-only and leaves the other's lock as it is; once the other ends,
    // by closing its input or by kill, the project opens here writable with no question.
    void twoProgramsOnOneProject()
    {
        QFETCH(bool, killed);
        const QString project = m_folder->newProject();
        // The temporary folder is passed to the child as XDG_RUNTIME_DIR and removed when this
        // test ends.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess other;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        other.setProcessEnvironment(environment);
        // The child's error output goes straight to the test's, while its standard output stays
        // readable for the "open" line.
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(openFlag), m_folder->paths().folder(), project});
        QVERIFY(other.waitForStarted());
        // The child must load the project and print its line within 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), 60000);
        QCOMPARE(other.readLine().trimmed(), QByteArray("open"));

        start();
        m_prompter->queueFile(project);
        m_prompter->queueQuestion(true);
        action("dxBarOpen")->trigger();
        QCOMPARE(
            m_prompter->messages(),
            QStringList{QStringLiteral("提示|工程文件“%1”已在另一个程序窗口中打开。\n\n以只读方式打开吗？")
                            .arg(project)});
        QCOMPARE(m_main->projects().size(), 1);
        QVERIFY(m_main->projects().first()->isReadOnly());
        closeProjects();
        QTRY_COMPARE(m_main->projects().size(), 0);
        // Ours was no lock: theirs stays.
        QCOMPARE(ProjectLock::Holder::parse(readFile(ProjectLock::lockFileOf(project)))->process,
                 ProcessIdentity::ofPid(other.processId()));

        if (killed) {
            // A killed process removes nothing, so its lock file remains and the next open must
            // find its holder gone.
            other.kill();
            QVERIFY(other.waitForFinished());
            QVERIFY(QFile::exists(ProjectLock::lockFileOf(project)));
        } else {
            // Closing the pipe gives the child EOF, ending its wait; it then closes its windows,
            // which removes the lock, and exits with 0 when nothing went unanswered.
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(60000));
            QCOMPARE(other.exitCode(), 0);
            QVERIFY(!QFile::exists(ProjectLock::lockFileOf(project)));
        }
        m_prompter->clear();
        m_prompter->queueFile(project);
        action("dxBarOpen")->trigger();
        QCOMPARE(m_prompter->messages(), QStringList{});
        QCOMPARE(m_main->projects().size(), 1);
        QVERIFY(!m_main->projects().first()->isReadOnly());
    }

    // The file may be written but its folder may not, so no lock can be made beside it:
    // others could not see that it is open, so it opens read-only, and says why.
    void folderWhereNoLockCanBeMade()
    {
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("source")));
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("shown")));
        const QString source = m_folder->newProject(QStringLiteral("source/project.KXF"));
        const QString shown = m_folder->filePath(QStringLiteral("shown/project.KXF"));
        // The source folder is shown read-only at "shown"; the test is skipped where the process
        // may not mount.
        ReadOnlyMount folder(QFileInfo(source).absolutePath(), QFileInfo(shown).absolutePath());
        if (!folder.isValid())
            QSKIP("this process may not mount a folder read-only");
        // The file itself, writable again on top of the read-only folder.
        QProcess bind;
        // Binding the project file itself over shown/project.KXF makes that one file writable
        // inside the read-only folder.
        bind.start(QStringLiteral("mount"), {QStringLiteral("--bind"), source, shown});
        QVERIFY(bind.waitForFinished() && bind.exitCode() == 0);
        // The lazy unmount runs whatever the outcome, and being declared after the folder mount it
        // runs before that mount is undone.
        const auto unbind = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {"-l", shown}); });
        QVERIFY(QFileInfo(shown).isWritable());
        QVERIFY(!QFileInfo(QFileInfo(shown).absolutePath()).isWritable());

        start();
        m_prompter->queueFile(shown);
        action("dxBarOpen")->trigger();
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral(
                     "提示|无法在工程“project.KXF”所在的文件夹中建立锁文件（文件夹只读或磁盘已满），"
                     "别人将无法得知你正在使用此工程。\n\n为安全起见，工程将以只读方式打开，"
                     "修改不会保存。")});
        QCOMPARE(m_main->projects().size(), 1);
        QVERIFY(m_main->projects().first()->isReadOnly());
        closeProjects(); // before the mounts go
        QTRY_COMPARE(m_main->projects().size(), 0);
    }

    // A path that holds no project opens no window and makes no file or lock: one box
    // says why, the database's own words in its details.
    void noProjectNoWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("detailed");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("工程文件“%1”不存在。")
                                 << false;
        QTest::newRow("folder") << QStringLiteral("folder")
                                << QStringLiteral(
                                       "需要的是文件，这里却是一个同名文件夹：%1。请选择文件本身。")
                                << false;
        QTest::newRow("0 bytes") << QStringLiteral("empty")
                                 << QStringLiteral("“%1”不是工程文件，或文件已损坏，无法打开。") << true;
        QTest::newRow("another schema")
            << QStringLiteral("other") << QStringLiteral("工程文件“%1”属于其他版本或其他程序，无法打开。")
            << true;
    }

    void noProjectNoWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, detailed);
        const QString path = m_folder->filePath(QStringLiteral("工程.KXF"));
        if (kind == QLatin1String("folder")) {
            // A folder stands at the project's path.
            QVERIFY(QDir().mkpath(path));
        } else if (kind != QLatin1String("missing")) {
            // An empty file serves the "empty" row; for "other" a table the program does not know
            // is added, making a database with another schema.
            QVERIFY(writeFile(path, {}));
            if (kind == QLatin1String("other")) {
                Connection other(path);
                other.execute(
                    {QStringLiteral("CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Item TEXT)"), {}});
            }
        }
        start();
        // What is there of the project's name: no file, journal or lock is added.
        const QStringList named{QStringLiteral("*工程*")};
        // Hidden entries are included so that any journal or lock file made beside the project
        // would change the list.
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        const QStringList before = QDir(m_folder->filePath({})).entryList(named, all);
        const QByteArray bytes = readFile(path);
        m_prompter->queueFile(path);
        action("dxBarOpen")->trigger();
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|") + message.arg(path)});
        // Only the database cases carry a detail; missing and folder do not.
        QCOMPARE(m_prompter->calls().constLast().detail.isEmpty(), !detailed);
        QVERIFY(m_main->projects().isEmpty());
        QVERIFY(!m_main->recentFiles().contains(path));
        QCOMPARE(QDir(m_folder->filePath({})).entryList(named, all), before);
        QCOMPARE(readFile(path), bytes);
    }

    void readOnlyProjects_data()
    {
        // wholeFolder mounts the source folder read-only; otherwise only the file is mounted over
        // an empty file made for it.
        QTest::addColumn<bool>("wholeFolder"); // else the file alone
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }

    void readOnlyProjects()
    {
        QFETCH(bool, wholeFolder);
        QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("source")));
        const QString source = m_folder->newProject(QStringLiteral("source/project.KXF"));
        QString shown;
        if (wholeFolder) {
            QVERIFY(QDir(m_folder->filePath({})).mkpath(QStringLiteral("shown")));
            shown = m_folder->filePath(QStringLiteral("shown/project.KXF"));
        } else {
            shown = m_folder->filePath(QStringLiteral("shown.KXF"));
            QVERIFY(writeFile(shown, {}));
        }
        // The same ReadOnlyMount serves both cases, with folders or files as source and target.
        ReadOnlyMount mount(wholeFolder ? QFileInfo(source).absolutePath() : source,
                            wholeFolder ? QFileInfo(shown).absolutePath() : shown);
        if (!mount.isValid())
            QSKIP("this process may not mount a file read-only");
        start();
        m_prompter->queueFile(shown);
        action("dxBarOpen")->trigger();
        QCOMPARE(
            m_prompter->messages(),
            QStringList{
                QStringLiteral("提示|工程文件“%1”是只读的，将以只读方式打开，修改不会保存。").arg(shown)});
        QCOMPARE(m_main->projects().size(), 1);
        QVERIFY(m_main->projects().first()->isReadOnly());
        closeProjects(); // before the mount goes
    }

    // New asks for a file name, copies the template there, opens it as a new project (Tag 2) and
    // shows the overview dialog after loading; Save As then writes a copy but the window keeps the
    // path it was created with.
    void newAndSaveAs()
    {
        start();
        const QString created = m_folder->filePath(QStringLiteral("新工程.KXF"));
        m_prompter->queueFile(created);
        // A new project asks for its overview when it has loaded.
        QTimer answerOverview;
        connect(&answerOverview, &QTimer::timeout, this, [] {
            if (auto* overview = qobject_cast<TFrmGcInfo*>(QApplication::activeModalWidget()))
                overview->reject();
        });
        answerOverview.start(20);
        action("dxBarNewFile")->trigger();
        QCOMPARE(m_prompter->calls().first().request.title, QStringLiteral("保存"));
        // The request's title and filter are checked on the first recorded call, the save dialog
        // New opened.
        QCOMPARE(m_prompter->calls().first().request.filter, QStringLiteral("墨川施工交底文件(*.KXF)|*.KXF"));
        QCOMPARE(m_main->projects().size(), 1);
        QCOMPARE(m_main->projects().first()->Tag, 2);
        QFile copy(created);
        QFile original(m_folder->paths().projectTemplate());
        QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        // The new project is a byte-for-byte copy of the template.
        QCOMPARE(copy.readAll(), original.readAll());

        const QString saved = m_folder->filePath(QStringLiteral("另存.KXF"));
        m_prompter->queueFile(saved);
        QTRY_VERIFY(action("dxBarSaveAs")->isEnabled()); // the window has loaded
        // Save As waits until no modal dialog is left, so its own dialog is not blocked behind the
        // overview.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        action("dxBarSaveAs")->trigger();
        // The copy exists, yet the window title, recent files and open windows all still name the
        // created file.
        QVERIFY(QFile::exists(saved));
        QCOMPARE(m_main->projects().first()->windowTitle(), created);
        QCOMPARE(m_main->recentFiles(), QStringList{created});
        QCOMPARE(m_main->openWindows(), QStringList{created});
    }

    // A path in a folder that does not exist makes both New and Save As fail: each gives an Error
    // prompt that starts with the copy failure and the path, opens nothing, adds no recent entry
    // and leaves no file.
    void failedCopiesAreReported()
    {
        start();
        const QString nowhere = m_folder->filePath(QStringLiteral("no/such/folder/x.KXF"));
        m_prompter->queueFile(nowhere);
        action("dxBarNewFile")->trigger();
        QVERIFY(m_main->projects().isEmpty());
        QVERIFY(m_main->recentFiles().isEmpty());
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(m_prompter->calls().last().text.startsWith(QStringLiteral("无法复制工程文件到“") + nowhere));

        m_prompter->queueFile(m_folder->newProject());
        action("dxBarOpen")->trigger();
        QTRY_VERIFY(action("dxBarSaveAs")->isEnabled());
        m_prompter->queueFile(nowhere);
        action("dxBarSaveAs")->trigger();
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(m_prompter->calls().last().text.startsWith(QStringLiteral("无法复制工程文件到“") + nowhere));
        QVERIFY(!QFile::exists(nowhere));
    }

    void exitQuestion_data()
    {
        QTest::addColumn<int>("windows");
        // activated is an index into the paths opened; with -1 the window opened last stays
        // active.
        QTest::addColumn<int>("activated"); // the window activated last; -1: the last one opened
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questionsAsked");
        QTest::addColumn<bool>("closes");
        // With "two, second no", the last window opened is asked first (yes), then the other (no):
        // 2 questions, and the program stays with both windows, the one answered yes included.
        QTest::newRow("none, yes") << 0 << -1 << QList<bool>{true} << 1 << true;
        QTest::newRow("none, no") << 0 << -1 << QList<bool>{false} << 1 << false;
        QTest::newRow("one, no") << 1 << -1 << QList<bool>{false} << 1 << false;
        QTest::newRow("two, first no") << 2 << -1 << QList<bool>{false} << 1 << false;
        QTest::newRow("two, older activated, first no") << 2 << 0 << QList<bool>{false} << 1 << false;
        QTest::newRow("two, second no") << 2 << -1 << QList<bool>{true, false} << 2 << false;
        QTest::newRow("two, both yes") << 2 << 0 << QList<bool>{true, true} << 2 << true;
    }

    void exitQuestion()
    {
        QFETCH(int, windows);
        QFETCH(int, activated);
        QFETCH(QList<bool>, answers);
        QFETCH(int, questionsAsked);
        QFETCH(bool, closes);
        start();
        QStringList paths;
        // Each project opens with its own queued file name, in order p0, p1.
        for (int i = 0; i < windows; ++i) {
            paths << m_folder->newProject(QStringLiteral("p%1.KXF").arg(i));
            m_prompter->queueFile(paths.last());
            action("dxBarOpen")->trigger();
        }
        if (activated >= 0)
            m_main->mdiArea()->setActiveSubWindow(m_main->windowShowing(paths[activated]));
        for (bool answer : answers)
            m_prompter->queueQuestion(answer);
        // Coming after the answers are queued, clear() here drops the recorded file dialogs of the
        // opens but must keep the queued answers.
        m_prompter->clear();
        QCOMPARE(m_main->close(), closes);
        QCOMPARE(m_prompter->messages().size(), questionsAsked);
        // The windows are asked in the order of the MDI children: the active one first.
        const QString first = windows ? paths.value(activated, paths.value(windows - 1)) : QString();
        QCOMPARE(m_prompter->messages().first(), windows ? closeQuestion(first) : exitMessage);
        if (questionsAsked == 2)
            QCOMPARE(m_prompter->messages().last(), closeQuestion(paths.value(activated == 0 ? 1 : 0)));
        QCOMPARE(m_main->projects().size(), closes ? 0 : windows);
        // Each lock goes with its window at exit, and stays while the window does.
        for (const QString& path : std::as_const(paths)) {
            // Locks go only as the windows are destroyed, which can come after close() returns,
            // hence the polling.
            if (closes)
                QTRY_VERIFY2(!QFile::exists(ProjectLock::lockFileOf(path)), qPrintable(path));
            else
                QVERIFY2(QFile::exists(ProjectLock::lockFileOf(path)), qPrintable(path));
        }
    }

    // Closing the splash from a zero-delay timer inside showAndWait() must end the wait before
    // Timer1 ever fires, and the splash must then delete itself.
    void splashClosedEarlyEndsTheWait()
    {
        // The QPointer turns null when the splash is deleted, which the last check relies on.
        QPointer<TFrmSplash> splash = new TFrmSplash;
        QCOMPARE(splash->size(), QSize(480, 260));
        QSignalSpy fired(&splash->Timer1, &QTimer::timeout);
        QTimer::singleShot(0, splash, &QWidget::close);
        splash->showAndWait();
        QCOMPARE(fired.size(), 0);    // over before its 2500 ms
        QTRY_VERIFY(splash.isNull()); // it frees itself
    }

    // file "" leaves no guide in the program folder, "broken" writes a file with a PDF header and
    // nothing usable, "bundled" copies the guide of the built program. message is the expected
    // prefix; empty means no prompt at all.
    void referenceDocument_data()
    {
        QTest::addColumn<QString>("file"); // what the program folder holds as the guide
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "" << QStringLiteral("提示|没有找到\"施技术交底内容\"文件");
        // This prompt has an empty caption, so the recorded message starts with "|".
        QTest::newRow("not a PDF") << "broken" << QStringLiteral("|无法打开\"技术交底内容\"文件：");
        QTest::newRow("bundled") << "bundled"
                                 << "";
    }

    // Opens in a window of the program's own, with or without a desktop PDF viewer.
    void referenceDocument()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QString guide = m_folder->paths().referenceDocument();
        QVERIFY(QDir().mkpath(QFileInfo(guide).absolutePath()));
        if (file == QLatin1String("broken"))
            QVERIFY(writeFile(guide, "%PDF-1.4 not really"));
        else if (file == QLatin1String("bundled"))
            QVERIFY(QFile::copy(builtProgram().referenceDocument(), guide));
        start();
        action("dxBarJdPdf")->trigger();
        // On failure exactly one prompt starts with the expected prefix (details may follow) and
        // no viewer exists.
        if (!message.isEmpty()) {
            QCOMPARE(m_prompter->messages().size(), 1);
            QVERIFY2(m_prompter->messages().first().startsWith(message),
                     qPrintable(m_prompter->messages().first()));
            QVERIFY(!m_main->referenceViewer());
            return;
        }
        QVERIFY(m_prompter->messages().isEmpty());
        auto* viewer = qobject_cast<ReferenceViewer*>(m_main->referenceViewer());
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("技术交底内容"));
        // The bundled guide must load at least one page.
        QVERIFY(viewer->pageCount() >= 1);
        // Asked again, the same window comes to the front.
        action("dxBarJdPdf")->trigger();
        // A second trigger returns the same viewer, not a new one.
        QCOMPARE(m_main->referenceViewer(), viewer);
        viewer->close();
        // referenceViewer() returns null again once the closed viewer is gone, which may come
        // later, hence the polling.
        QTRY_VERIFY(!m_main->referenceViewer());
    }

    // Windows and the taskbar show the program's icon (the one of the menu entry), not a
    // toolbar picture.
    void programIcon()
    {
        // The application is configured with Startup::configure before the window is made, and the
        // window icon is compared as 32 px images with Pictures::program() and with
        // Pictures::icon(15).
        Startup::configure(*qApp);
        start();
        const QImage shown = m_main->windowIcon().pixmap(32).toImage();
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, Pictures::program().pixmap(32).toImage());
        QVERIFY(shown != Pictures::icon(15).pixmap(32).toImage());
    }

private:
    // Finds an action by object name anywhere under the main window. qFatal stops the whole run,
    // since every caller would otherwise dereference a null pointer.
    QAction* action(const char* name) const
    {
        auto* found = m_main->findChild<QAction*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no action %s", name);
        return found;
    }
};

// A single QApplication serves both modes: with openFlag and exactly two further arguments it runs
// openAndWait and returns its status, otherwise it runs all tests of TestMainWindow.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // This check comes before any test setup, so the child process sets none of the test options
    // below.
    if (argc == 4 && qstrcmp(argv[1], openFlag) == 0)
        return openAndWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    // Fixed 96 DPI is set only for the test run, which compares pixmaps and window sizes in
    // pixels.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
