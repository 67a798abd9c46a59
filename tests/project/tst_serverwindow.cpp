#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/LibraryTransfer.h"
#include "data/Recordset.h"
#include "data/RecoveryCopies.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "generation/AutoJD.h"
#include "generation/GenerationJournal.h"
#include "model/Project.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "shell/ProjectFolderExport.h"
#include "support/EngineForTests.h"
#include "support/GenerationDialog.h"
#include "support/LibraryBackend.h"
#include "support/PdfFacts.h"
#include "support/PostgresServer.h"
#include "support/ProjectWindowTest.h"
#include "support/ServerProjectTeam.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// A project window on a project on the server, beside another technician (a Project of
// the test's own on its own connection): one editor per briefing, and what the other
// changes shows up.
class TestServerWindow : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestEngineProfile();
        // Generation journals go to the user's data folder.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }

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

    // A program killed while it has the briefing tells no one; the server lets go of it
    // with its session, and the window showing it look-only becomes editable by itself.
    void killedHolderLetsGoByItself()
    {
        QVERIFY(m_other->takeBriefing(m_first).isEmpty());
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_first);
        QTRY_VERIFY(window->documentPane().isDocumentShown());
        QVERIFY(window->documentPane().frame().isReadOnly());
        QSqlQuery pid(m_other->connection().database());
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        // Its session ends as a killed program's does: without a word.
        Connection admin;
        admin.setServer(m_office.editor, m_office.password);
        QSqlQuery end(admin.database());
        end.prepare(QStringLiteral("SELECT pg_terminate_backend(?)"));
        end.addBindValue(pid.value(0));
        QVERIFY2(end.exec() && end.next() && end.value(0).toBool(), qPrintable(end.lastError().text()));
        QTRY_VERIFY_WITH_TIMEOUT(!window->documentPane().frame().isReadOnly(), 10000);
        auto* state = window->findChild<QLabel*>(QStringLiteral("DocumentState"));
        QVERIFY2(!state->text().contains(QStringLiteral("正在编辑")), qPrintable(state->text()));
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

    // The server stopped and started with the window open. The first statement after
    // it (here the click's) connects again; from then on others' renames come in by
    // themselves, and what was renamed while no one was told is read as well.
    void serverRestartWithWindowOpen()
    {
        TFrmChild* window = openWindow(m_office.editor);
        PostgresServer& server = LibraryBackend::server();
        bool takenUp = false;
        // While the message waits for the user, the server comes back and a rename made
        // meanwhile arrives by itself: no key, no click, the message still open.
        m_prompter->whenAsked([&](const ScriptedPrompter::Call&) {
            if (takenUp)
                return;
            QVERIFY(!window->project().connection().isOpen());
            QVERIFY(server.start());
            QVERIFY(!m_other->connection().isAlive());
            m_other->rename(m_first, QStringLiteral("模板安装交底（停机时改）"));
            QTRY_VERIFY_WITH_TIMEOUT(
                ProjectFixture::shape(window).contains(QStringLiteral("模板安装交底（停机时改）")), 10000);
            takenUp = true;
        });
        QVERIFY(server.stop());
        // The window hears the server go (its socket closes) and says so once, at once.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompter->messages().size(), 1, 5000);
        QVERIFY2(m_prompter->messages().first().contains(QStringLiteral("的连接已断开")),
                 qPrintable(m_prompter->messages().first()));
        m_prompter->whenAsked({});
        QVERIFY(takenUp);
        m_other->rename(m_first, QStringLiteral("模板安装交底（再改）"));
        QTRY_VERIFY_WITH_TIMEOUT(
            ProjectFixture::shape(window).contains(QStringLiteral("模板安装交底（再改）")), 1000);
        ProjectFixture::click(window, m_second);
        QTRY_VERIFY(window->documentPane().document().shows(QStringLiteral("JdIndex"), m_second));
        QCOMPARE(m_prompter->messages().size(), 1);
        m_prompter->clear();
    }

    // F5 anywhere in the window reads the project again: with the focus in the index
    // tree it brings a rename made while notifications were down, keeps the focused node
    // and the open folders, and stores the changes typed into the shown briefing first.
    void refreshKeyReadsTheProject()
    {
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_second);
        QTRY_VERIFY(window->documentPane().frame().document());
        ProjectFixture::type(window, "F5");
        QVERIFY(window->HasUnstoredChanges());
        const qint64 version = m_other->briefing(m_second)->value(QStringLiteral("RowVersion")).toLongLong();
        restartServer();
        m_other->rename(m_first, QStringLiteral("模板安装交底（停机时改）"));
        const QString before = ProjectFixture::shape(window);
        window->indexTree()->setFocus();
        QTest::keyClick(window->indexTree(), Qt::Key_F5);
        QVERIFY2(m_prompter->messages().isEmpty(), qPrintable(m_prompter->messages().join(u'\n')));
        QCOMPARE(ProjectFixture::shape(window),
                 QString(before).replace(QStringLiteral("模板安装交底"),
                                         QStringLiteral("模板安装交底（停机时改）")));
        QCOMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window, m_second));
        QVERIFY(!window->HasUnstoredChanges());
        QVERIFY(window->documentPane().document().shows(QStringLiteral("JdIndex"), m_second));
        QVERIFY(m_other->briefing(m_second)->value(QStringLiteral("RowVersion")).toLongLong() > version);
        // Taken again by the store on the new session.
        QVERIFY(m_other->briefingHolder(m_second).startsWith(QStringLiteral("王工 正在编辑此交底")));
        // Notifications are heard again.
        m_other->rename(m_first, QStringLiteral("模板安装交底（再改）"));
        QTRY_VERIFY_WITH_TIMEOUT(
            ProjectFixture::shape(window).contains(QStringLiteral("模板安装交底（再改）")), 1000);
    }

    // A store that F5 cannot make keeps the changes on screen and says why; F5 in the
    // document reads the project as well.
    void refreshKeyKeepsChangesItCannotStore()
    {
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_second);
        QTRY_VERIFY(window->documentPane().frame().document());
        ProjectFixture::type(window, "kept");
        PostgresServer& server = LibraryBackend::server();
        QVERIFY(server.stop());
        QVERIFY(window->documentPane().frame().view()->hasFocus());
        QTest::keyClick(window->documentPane().frame().view(), Qt::Key_F5);
        QVERIFY(server.start());
        QCOMPARE(m_prompter->messages().size(), 1);
        QVERIFY2(m_prompter->messages().first().contains(
                     QStringLiteral("无法连接工程所在的服务器 %1：").arg(m_office.editor.display())),
                 qPrintable(m_prompter->messages().first()));
        m_prompter->clear();
        QVERIFY(window->HasUnstoredChanges());
        QVERIFY(window->documentPane().document().shows(QStringLiteral("JdIndex"), m_second));
        // Once the server is back, F5 stores them.
        QTest::keyClick(window->indexTree(), Qt::Key_F5);
        QVERIFY2(m_prompter->messages().isEmpty(), qPrintable(m_prompter->messages().join(u'\n')));
        QVERIFY(!window->HasUnstoredChanges());
    }

    // A program that ended while editing left a recovery copy; someone else stored the
    // briefing since. Restoring keeps both: theirs in place, the copy beside it.
    void recoveredChangesDoNotOverwriteANewerStore()
    {
        // A real Word file (the briefing as uploaded): the kept copy is shown afterwards.
        const QByteArray copied = documentOf(m_first);
        QVERIFY(copied.startsWith("PK"));
        RecoveryCopies().save(
            ProjectLocation::ofServer(m_office.editor, m_office.projectId).key(), QStringLiteral("JdIndex"),
            m_first, QStringLiteral("模板安装交底"),
            [&](const QString& path) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(copied) == copied.size());
            },
            m_other->briefing(m_first)->value(QStringLiteral("RowVersion")).toLongLong());
        QVERIFY(m_other->storeDocument(m_first, QStringLiteral("模板安装交底"), storedByOther()));
        m_other->releaseBriefing(m_first);
        const QByteArray theirs = documentOf(m_first);
        m_prompter->queueQuestion(true); // 恢复
        m_prompter->queueChoice(0);      // 另存为新交底
        TFrmChild* window = openWindow(m_office.editor);
        QVERIFY2(m_prompter->messages().last().contains(QStringLiteral("已被他人修改并保存")),
                 qPrintable(m_prompter->messages().join(u'\n')));
        QCOMPARE(documentOf(m_first), theirs);
        QCOMPARE(documentOf(idOf(QStringLiteral("模板安装交底（恢复）"))), copied);
        QVERIFY(ProjectFixture::shape(window).contains(QStringLiteral("模板安装交底（恢复）")));
        // The kept copy is what the window shows.
        QTRY_VERIFY(window->documentPane().isDocumentShown());
        QCOMPARE(window->shownDocument().record()->id, idOf(QStringLiteral("模板安装交底（恢复）")));
        QVERIFY(m_other->takeBriefing(m_first).isEmpty());
        m_prompter->clear();
    }

    // What was typed into a briefing that someone else stored meanwhile (the window's
    // hold on it was lost) neither goes over theirs nor holds the window: the user may
    // stay, keep it beside theirs, or give it up, and may close the project.
    void refusedStoreCanBeLeft()
    {
        TFrmChild* window = openWindow(m_office.editor);
        ProjectFixture::click(window, m_first);
        QTRY_VERIFY(window->documentPane().frame().document());
        ProjectFixture::type(window, "abc");
        QTRY_VERIFY(!m_other->briefingHolder(m_first).isEmpty());
        QSqlQuery store(m_other->connection().database());
        store.prepare(QStringLiteral("UPDATE JdIndex SET OLE = ?, RowVersion = RowVersion + 1 WHERE ID = ?"));
        store.addBindValue(QByteArray("stored by 张三"));
        store.addBindValue(m_first);
        QVERIFY2(store.exec(), qPrintable(store.lastError().text()));
        const QByteArray theirs = documentOf(m_first);
        // 取消: the typing stays on screen, unstored, and nothing else is said.
        m_prompter->queueChoice(2);
        ProjectFixture::click(window, m_second);
        QVERIFY(window->documentPane().document().shows(QStringLiteral("JdIndex"), m_first));
        QVERIFY(window->HasUnstoredChanges());
        QCOMPARE(m_prompter->messages().size(), 1);
        // Closing asks again; kept beside theirs, the window closes.
        m_prompter->queueChoice(0);
        m_prompter->queueQuestion(true); // 您真的要关闭此文件吗?
        QVERIFY(window->close());
        QCOMPARE(documentOf(m_first), theirs);
        const QByteArray kept = documentOf(idOf(QStringLiteral("模板安装交底（我的修改）")));
        QVERIFY(!kept.isEmpty() && kept != theirs);
        QVERIFY(m_other->takeBriefing(m_first).isEmpty());
        m_prompter->clear();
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

    // Generation on the second project of the office (its rows numbered after the
    // first's, so a folder of the first would be met first were it seen): the briefings
    // go into its own folders, the first project is untouched, and another program on
    // the second project is told.
    void generationFillsOnlyItsProject()
    {
        shareLibrary();
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        const qint64 second = secondProject(owner);
        const QStringList firstBefore = projectTree(owner, Statements::indexOfProject(m_office.projectId));
        Project watcher(ProjectLocation::ofServer(m_office.editor, second));
        watcher.open(false, m_office.password);
        QSignalSpy added(&watcher, &Project::added);

        TFrmChild* window = openWindow(m_office.editor, second);
        // While it runs, the journal knows the run by this project, not by the server.
        bool journalled = false;
        QTimer::singleShot(0, window, [&] {
            auto* dialog = qobject_cast<TFrmAutoJD*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            connect(dialog, &TFrmAutoJD::briefingFiled, dialog,
                    [&] { journalled = journalledProjects() == QStringList{window->project().key()}; });
            tickMaterials(*dialog, {QStringLiteral("模板安装技术交底"), QStringLiteral("钢筋加工技术交底")});
            dialog->BtnOKClick();
        });
        window->dxBarAutoJDClick();
        QVERIFY(journalled);

        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|已生成 2 份交底。")});
        m_prompter->clear();
        window->indexTree()->expandAll();
        QCOMPARE(ProjectFixture::shape(window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板安装技术交底) 其他 "
                                "钢筋工程(钢筋加工技术交底)"));
        QCOMPARE(projectTree(owner, Statements::indexOfProject(m_office.projectId)), firstBefore);
        QSqlQuery stray(owner.database());
        QVERIFY(stray.exec(QStringLiteral("SELECT count(*) FROM JdIndex WHERE ProjectId IS NULL")));
        QVERIFY(stray.next());
        QCOMPARE(stray.value(0).toInt(), 0);
        // Two folders' worth of rows arrive as the other program's changes.
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, 2000);
        QStringList seen;
        for (int row = 0; row < watcher.index()->recordCount(); ++row)
            seen << watcher.index()->valueAt(row, QStringLiteral("Name")).toString();
        QVERIFY(seen.contains(QStringLiteral("模板安装技术交底")));
        QVERIFY(seen.contains(QStringLiteral("钢筋加工技术交底")));
        QCOMPARE(seen.count(QStringLiteral("模板工程")), 1);
    }

    // The book, the print and the Word export of the second project hold its two
    // briefings only, not the first project's.
    void bookAndExportHoldOnlyItsProject()
    {
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        const qint64 second = secondProject(owner);
        QSqlQuery rename(owner.database());
        rename.prepare(QStringLiteral("UPDATE JdIndex SET Name = Name || '（二号楼）', RowVersion = "
                                      "RowVersion + 1 WHERE ProjectId = ? AND Tid = 1"));
        rename.addBindValue(second);
        QVERIFY2(rename.exec(), qPrintable(rename.lastError().text()));
        TFrmChild* window = openWindow(m_office.editor, second);

        const QString book = m_data.filePath(QStringLiteral("二号楼.pdf"));
        m_prompter->queueFile(book);
        m_prompter->queueChoice(2); // 关闭
        window->dxBarExportAllPdfClick();
        QCOMPARE(m_prompter->calls().size(), 2);
        const QString finished = m_prompter->calls().at(1).text;
        QVERIFY2(finished.startsWith(QStringLiteral("已导出 2 份交底，共 ")), qPrintable(finished));
        QCOMPARE(pdfPageCount(book), finished.section(QStringLiteral("共 "), 1).section(u' ', 0, 0).toInt());
        m_prompter->clear();

        for (const auto form : {ProjectFolderExport::Form::folder, ProjectFolderExport::Form::zip}) {
            const bool zip = form == ProjectFolderExport::Form::zip;
            const QString target =
                m_data.filePath(zip ? QStringLiteral("二号楼.zip") : QStringLiteral("二号楼"));
            Project& project = window->project();
            QVERIFY(ProjectFolderExport::run(window, project.connection(), project.indexStatement(),
                                             project.overviewStatement(), QStringLiteral("二号楼"), 0, form,
                                             *m_prompter, target));
            QCOMPARE(m_prompter->messages(),
                     QStringList{QStringLiteral("提示|已导出 2 份交底到“%1”。").arg(target)});
            m_prompter->clear();
            if (zip)
                continue;
            QStringList files;
            QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << QDir(target).relativeFilePath(it.next());
            files.sort();
            QCOMPARE(files, (QStringList{QStringLiteral("模板工程/模板安装交底（二号楼）.docx"),
                                         QStringLiteral("模板工程/模板拆除交底（二号楼）.docx")}));
        }
    }

private:
    // The projects the journals of runs name (a journal's "project=" line).
    static QStringList journalledProjects()
    {
        QStringList projects;
        const QDir folder(GenerationJournal::defaultFolder());
        for (const QString& name : folder.entryList({QStringLiteral("*.journal")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (line.startsWith("project="))
                    projects << QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(8)));
            }
        }
        return projects;
    }

    // The fixture's project uploaded again, as 二号楼: its rows are numbered after the
    // first project's.
    qint64 secondProject(Connection& owner)
    {
        Connection file(m_fixture->project);
        return ServerProjects(owner).upload(file, QStringLiteral("二号楼"), m_office.owner.user, {});
    }

    // The fixture's library in the office's database, for its editors.
    void shareLibrary()
    {
        Connection library(m_fixture->folder.paths().libraryDatabase());
        Connection owner;
        owner.setServer(m_office.owner, m_office.password);
        LibraryTransfer::upload(library, owner, {});
        QSqlQuery grant(owner.database());
        for (const QString& statement :
             {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Material, Template TO %1"),
              QStringLiteral("GRANT USAGE ON SEQUENCE material_id_seq, template_id_seq TO %1")}) {
            if (!grant.exec(statement.arg(m_office.editor.user)))
                qFatal("grant failed: %s", qPrintable(grant.lastError().text()));
        }
    }

    qint64 idOf(const QString& name)
    {
        QSqlQuery query(m_other->connection().database());
        query.prepare(QStringLiteral("SELECT ID FROM JdIndex WHERE ProjectId = ? AND Name = ?"));
        query.addBindValue(m_office.projectId);
        query.addBindValue(name);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }

    // Everyone's connection is lost; the other technician's Project connects again at its
    // next statement.
    void restartServer()
    {
        PostgresServer& server = LibraryBackend::server();
        QVERIFY(server.stop());
        QVERIFY(server.start());
        QVERIFY(!m_other->connection().isAlive());
    }

    QByteArray documentOf(qint64 id)
    {
        QSqlQuery query(m_other->connection().database());
        query.prepare(QStringLiteral("SELECT OLE FROM JdIndex WHERE ID = ?"));
        query.addBindValue(id);
        return query.exec() && query.next() ? query.value(0).toByteArray() : QByteArray();
    }

    // A file of the other's, never loaded.
    QString storedByOther()
    {
        const QString path = m_data.filePath(QStringLiteral("theirs.docx"));
        QFile file(path);
        const QByteArray bytes("stored by 张三");
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    TFrmChild* openWindow(const ServerAddress& login, qint64 projectId = 0)
    {
        auto window = std::make_unique<TFrmChild>(m_fixture->folder.paths());
        window->setLocation(ProjectLocation::ofServer(login, projectId > 0 ? projectId : m_office.projectId));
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
    QTemporaryDir m_data;
};

QTEST_MAIN(TestServerWindow)
#include "tst_serverwindow.moc"
