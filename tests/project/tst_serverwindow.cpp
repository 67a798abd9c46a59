#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/Recordset.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "model/Project.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/EngineForTests.h"
#include "support/ProjectWindowTest.h"
#include "support/ServerProjectTeam.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTreeView>

// A project window on a project on the server, beside another technician (a Project of
// the test's own on its own connection): one editor per briefing, and what the other
// changes shows up.
class TestServerWindow : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        ProjectWindowTest::init();
        m_office = ServerProjectTeam::make(m_fixture->project);
        LibrarySource::current().useServer(m_office.editor, m_office.password);
        OfficeDocument::setAuthorName(QStringLiteral("王工"));
        m_other = std::make_unique<Project>(ProjectLocation::ofServer(m_office.editor, m_office.projectId));
        m_other->setEditorName(QStringLiteral("张三"));
        m_other->open(false, m_office.password);
        m_first = idOf(QStringLiteral("模板安装交底"));
        m_second = idOf(QStringLiteral("模板拆除交底"));
    }

    void cleanup()
    {
        for (auto& window : m_windows)
            window->closeAgreed();
        m_windows.clear();
        m_other.reset();
        LibrarySource::current().useFile(m_fixture->folder.paths().libraryDatabase());
        ProjectWindowTest::cleanup();
    }

    void briefingOfAnotherIsShownLookOnly()
    {
        QVERIFY(m_other->takeBriefing(m_first).isEmpty());
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_first);
        auto* state = window->findChild<QLabel*>(QStringLiteral("DocumentState"));
        QTRY_VERIFY(state->text().contains(QStringLiteral("张三 正在编辑此交底（自 ")));
        QVERIFY(window->documentPane().frame().isReadOnly());
        // Once 张三 lets go, the briefing opens for editing again.
        m_other->releaseBriefing(m_first);
        ProjectFixture::click(window, m_second);
        ProjectFixture::click(window, m_first);
        QTRY_COMPARE(state->text(), QStringLiteral("交底“模板安装交底”")); // only looked at so far
        QVERIFY(!window->documentPane().frame().isReadOnly());
    }

    // Taken and let go while it is on screen: look-only at once, editable again once
    // let go, without a click.
    void takingAndLettingGoArriveByThemselves()
    {
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_first);
        auto* state = window->findChild<QLabel*>(QStringLiteral("DocumentState"));
        QTRY_VERIFY(window->documentPane().isDocumentShown());
        QVERIFY(!window->documentPane().frame().isReadOnly());
        QVERIFY(m_other->takeBriefing(m_first).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(window->documentPane().frame().isReadOnly(), 1000);
        QVERIFY2(state->text().contains(QStringLiteral("张三 正在编辑此交底")), qPrintable(state->text()));
        m_other->releaseBriefing(m_first);
        QTRY_VERIFY_WITH_TIMEOUT(!window->documentPane().frame().isReadOnly(), 1000);
        QVERIFY(!state->text().contains(QStringLiteral("正在编辑")));
    }

    void typingTakesTheBriefingUntilLeft()
    {
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_first);
        QTRY_VERIFY(window->documentPane().frame().document());
        ProjectFixture::type(window, "abc");
        // Asked without taking, so that the window's own take is never raced.
        QTRY_VERIFY(m_other->briefingHolder(m_first).startsWith(QStringLiteral("王工 正在编辑此交底")));
        QVERIFY(!window->documentPane().frame().isReadOnly());
        ProjectFixture::click(window, m_second);
        QTRY_VERIFY(m_other->briefingHolder(m_first).isEmpty());
        // What was typed went to the server before the briefing was let go.
        QVERIFY(m_other->briefing(m_first)->value(QStringLiteral("RowVersion")).toLongLong() > 1);
    }

    void renameByAnotherKeepsFocus()
    {
        TFrmChild* window = openWindow(m_office.editor);
        const QModelIndex focused = ProjectFixture::node(window, m_second);
        window->indexTree()->setCurrentIndex(focused);
        m_other->rename(m_first, QStringLiteral("模板安装交底（修订）"));
        QTRY_VERIFY_WITH_TIMEOUT(
            ProjectFixture::shape(window).contains(QStringLiteral("模板安装交底（修订）")), 1000);
        QCOMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window, m_second));
    }

    void readerGetsAReadOnlyWindow()
    {
        LibrarySource::current().useServer(m_office.reader, m_office.password);
        TFrmChild* window = openWindow(m_office.reader);
        QVERIFY(window->isReadOnly());
        QCOMPARE(m_prompter->messages().size(), 1);
        QVERIFY(m_prompter->messages().first().contains(QStringLiteral("只有查看权限")));
        m_prompter->clear();
    }

private:
    qint64 idOf(const QString& name)
    {
        QSqlQuery query(m_other->connection().database());
        query.prepare(QStringLiteral("SELECT ID FROM JdIndex WHERE ProjectId = ? AND Name = ?"));
        query.addBindValue(m_office.projectId);
        query.addBindValue(name);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }

    TFrmChild* openWindow(const ServerAddress& login)
    {
        auto window = std::make_unique<TFrmChild>(m_fixture->folder.paths());
        window->setLocation(ProjectLocation::ofServer(login, m_office.projectId));
        QSignalSpy loaded(window.get(), &TFrmChild::loaded);
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !loaded.wait(5000))
            qFatal("the project window did not load");
        window->indexTree()->expandAll();
        m_windows.push_back(std::move(window));
        return m_windows.back().get();
    }

    ServerProjectTeam m_office;
    std::unique_ptr<Project> m_other;
    std::vector<std::unique_ptr<TFrmChild>> m_windows;
    qint64 m_first = 0;
    qint64 m_second = 0;
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
