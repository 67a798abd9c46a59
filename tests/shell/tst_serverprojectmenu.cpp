#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "frame/OfficeDocument.h"
#include "model/Project.h"
#include "project/MDIChild.h"
#include "shell/Main.h"
#include "shell/ServerProjectCommands.h"
#include "support/EngineForTests.h"
#include "support/LibraryBackend.h"
#include "support/MainWindowTest.h"
#include "support/ServerProjectTeam.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// 文件 › 上传工程到服务器…, 打开服务器上的工程… and 下载到本机文件… in the main window,
// with the team library on the test program's server.
class TestServerProjectMenu : public MainWindowTest {
    Q_OBJECT

public:
    TestServerProjectMenu()
        : MainWindowTest(Setup::Project)
    {
    }

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        MainWindowTest::init();
        m_team = LibraryBackend::newTeamDatabase();
        LibrarySource::current().useServer(m_team.owner, m_team.password);
        // Projects are made by the name the program's reviews carry.
        OfficeDocument::setAuthorName(QStringLiteral("王工"));
        start();
    }

    void cleanup()
    {
        closeProjects();
        LibrarySource::current().useFile(paths().libraryDatabase());
        MainWindowTest::cleanup();
    }

    void uploadOpenDownloadAndRecent()
    {
        m_main->openProjectFiles({m_fixture->project});
        QTRY_VERIFY(action("dxBarUploadProject")->isEnabled());
        m_prompter->queueName(true, QStringLiteral("滨江花园一期"));
        action("dxBarUploadProject")->trigger();
        QVERIFY2(
            m_prompter->messages().last().contains(QStringLiteral("工程已上传为服务器上的“滨江花园一期”")),
            qPrintable(m_prompter->messages().join(u'\n')));
        Connection server;
        server.setServer(m_team.owner, m_team.password);
        const QList<ServerProjects::Entry> entries = ServerProjects(server).list();
        QCOMPARE(entries.size(), 1);
        const qint64 id = entries.first().id;

        // The list shows the project; 打开 opens it in a window of its own.
        QTimer chooser;
        QStringList listed;
        connect(&chooser, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<ServerProjectDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ServerProjectList"));
            listed << list->topLevelItem(0)->text(0) << list->topLevelItem(0)->text(1);
            dialog->accept();
        });
        chooser.start(20);
        action("dxBarOpenServerProject")->trigger();
        chooser.stop();
        QCOMPARE(listed, (QStringList{QStringLiteral("滨江花园一期"), QStringLiteral("王工")}));
        QCOMPARE(m_main->projects().size(), 2);
        const QString key = ProjectLocation::ofServer(m_team.owner, id).key();
        QCOMPARE(m_main->recentFiles().first(), key);
        TFrmChild* onServer = m_main->projects().last();
        QTRY_VERIFY(onServer->project().isOpen());
        QTRY_VERIFY(onServer->windowTitle().startsWith(QStringLiteral("滨江花园一期（")));
        // Open again: the same window comes forward.
        chooser.start(20);
        action("dxBarOpenServerProject")->trigger();
        chooser.stop();
        QCOMPARE(m_main->projects().size(), 2);
        m_prompter->clear();

        // 下载到本机文件 writes it into a project file.
        const QString copy = m_fixture->folder.filePath(QStringLiteral("下载.KXF"));
        m_prompter->queueFile(copy);
        action("dxBarDownloadProject")->trigger();
        QVERIFY(QFile::exists(copy));
        Connection file(copy);
        const QStringList tree = projectTree(file, Statements::ServerProject::fileIndexRows());
        QVERIFY(tree.size() >= 3);
        QCOMPARE(tree, projectTree(server, Statements::ServerProject::indexRows(id)));

        // The recent entry opens the server project again.
        closeProjects();
        QTRY_COMPARE(m_main->projects().size(), 0);
        for (QAction* entry : m_main->findChildren<QAction*>(QStringLiteral("dxBarMRUFiles"))) {
            if (entry->data().toString() == key)
                entry->trigger();
        }
        QCOMPARE(m_main->projects().size(), 1);
        QTRY_VERIFY(m_main->projects().first()->project().location().isServerProject());
    }

    // With the library in its file there is no server to put projects on.
    void libraryFileRefusesServerProjects()
    {
        LibrarySource::current().useFile(paths().libraryDatabase());
        action("dxBarOpenServerProject")->trigger();
        QCOMPARE(m_prompter->calls().size(), 1);
        QVERIFY(m_prompter->calls().first().text.contains(QStringLiteral("素材库设置")));
        m_prompter->clear();
    }

private:
    QAction* action(const char* name) const
    {
        auto* found = m_main->findChild<QAction*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no action %s", name);
        return found;
    }

    LibraryBackend::Team m_team;
};

QTEST_MAIN(TestServerProjectMenu)
#include "tst_serverprojectmenu.moc"
