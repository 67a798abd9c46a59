// What is typed into a briefing reaches its record, or stays on screen and in a
// recovery copy: Ctrl+S, refused stores, deleted records, a killed program.
#include "data/Connection.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/RecoveryCopies.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/ProjectWindowTest.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstring>
#include <iostream>
#include <optional>

namespace {

const char* childFlag = "--edit-and-wait";

// Opens the project in a window, types into the briefing until a recovery copy of it
// exists, types more, lets 3 s pass as a person pausing would, says so and waits to be
// killed: what was typed last must be in the copy too.
int editAndWait(const QString& programFolder, const QString& project, qint64 id)
{
    useTestEngineProfile();
    ScriptedPrompter prompter;
    TFrmChild window{ProgramPaths(programFolder)};
    window.setLocation(ProjectLocation::ofFile(project));
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    window.resize(1000, 700);
    window.show();
    if (!loaded.wait(10000))
        return 2;
    ProjectFixture::click(&window, id);
    ProjectFixture::type(&window, "Recovered");
    const RecoveryCopies copies;
    if (!QTest::qWaitFor([&] { return !copies.leftFor(QFileInfo(project).canonicalFilePath()).isEmpty(); },
                         10000))
        return 3;
    ProjectFixture::type(&window, "Later");
    QTest::qWait(3000);
    std::cout << "ready" << std::endl;
    QEventLoop untilKilled;
    untilKilled.exec();
    return 0;
}

} // namespace

class TestDocumentSafety : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void ctrlSStoresIntoTheRecord()
    {
        TFrmChild* window = m_fixture->open();
        click(window, m_fixture->first);
        type(window, "Saved");
        QVERIFY(window->HasUnstoredChanges());
        QTRY_VERIFY(
            window->findChild<QLabel*>(QStringLiteral("DocumentState"))->text().contains(u"尚未保存"));
        QTest::keyClick(window->documentPane().frame().view(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Saved")));
        QVERIFY(!window->HasUnstoredChanges());
        QTRY_VERIFY(
            window->findChild<QLabel*>(QStringLiteral("DocumentState"))->text().endsWith(u"：已保存"));

        click(window, m_fixture->second);
        click(window, m_fixture->first);
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("Saved")));
        QCOMPARE(m_prompter->calls().size(), 0);
    }

    // The record refuses the store: the message says so, and the document, its changes
    // and its tie to the record stay, with the focus back on it.
    void refusedStoreKeepsTheEdit()
    {
        TFrmChild* window = m_fixture->open();
        const QByteArray before = document(m_fixture->first);
        click(window, m_fixture->first);
        type(window, "Typed");
        Connection other(m_fixture->project);
        other.execute({QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON JdIndex "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                       {}});

        click(window, m_fixture->second);
        QCOMPARE(m_prompter->calls().size(), 1);
        QCOMPARE(m_prompter->calls().first().kind, ScriptedPrompter::Kind::Error);
        QTRY_COMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window, m_fixture->first));
        QVERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("Typed")));
        QVERIFY(window->HasUnstoredChanges());
        QCOMPARE(document(m_fixture->first), before);

        // Ctrl+S is refused the same way; closing is refused and the window stays.
        QTest::keyClick(window->documentPane().frame().view(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(m_prompter->calls().size(), 2);
        QVERIFY(!window->close());
        QCOMPARE(m_prompter->calls().size(), 3);
        QVERIFY(window->HasUnstoredChanges());

        other.execute({QStringLiteral("DROP TRIGGER refuse"), {}});
        click(window, m_fixture->second);
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Typed")));
        QCOMPARE(m_prompter->unanswered(), 0); // no close question: closing stopped at the store
    }

    // The briefing was deleted elsewhere while it was being edited.
    void deletedRecordOffersANewBriefing_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept as new") << true;
        QTest::newRow("given up") << false;
    }

    void deletedRecordOffersANewBriefing()
    {
        QFETCH(bool, keep);
        TFrmChild* window = m_fixture->open();
        click(window, m_fixture->first);
        type(window, "Orphan");
        Connection other(m_fixture->project);
        other.execute({QStringLiteral("DELETE FROM JdIndex WHERE ID=?"), {m_fixture->first}});

        m_prompter->queueQuestion(keep);
        click(window, m_fixture->second);
        QVERIFY(m_prompter->messages().constFirst().contains(u"已被删除"));
        Recordset all(other);
        all.open({QStringLiteral("SELECT * FROM JdIndex WHERE Name=?"), {QStringLiteral("模板安装交底")}});
        QCOMPARE(all.recordCount(), keep ? 1 : 0);
        if (keep)
            QVERIFY(DocxReader::text(all.value(QStringLiteral("OLE")).toByteArray()).contains(u"Orphan"));
        QVERIFY(!window->HasUnstoredChanges());
    }

    void deletingTheShownBriefingClearsTheFrame()
    {
        TFrmChild* window = m_fixture->open();
        click(window, m_fixture->first);
        type(window, "Gone");
        m_prompter->queueQuestion(true);
        window->dxBarDelDocClick();
        QVERIFY(document(m_fixture->first).isNull());
        QVERIFY(window->documentPane().frame().DocumentPath().isEmpty());
        QVERIFY(!window->documentPane().isDocumentShown());
        click(window, m_fixture->second);
        QCOMPARE(m_prompter->calls().size(), 1);
    }

    // The line under the document names what is in sight: the new name after a rename,
    // nothing while a folder is focused; a briefing only looked at was not saved.
    void stateLineFollowsRenameAndFolders()
    {
        TFrmChild* window = m_fixture->open();
        auto* state = window->findChild<QLabel*>(QStringLiteral("DocumentState"));
        click(window, m_fixture->first);
        const QString name = ProjectFixture::node(window, m_fixture->first).data().toString();
        QCOMPARE(state->text(), QStringLiteral("交底“%1”").arg(name));
        m_prompter->queueName(true, QStringLiteral("改过的名字"));
        window->dxBarReNameDocClick();
        QVERIFY2(state->text().contains(u"改过的名字"), qPrintable(state->text()));
        click(window, m_fixture->folderId);
        QVERIFY(!window->documentPane().isDocumentShown());
        QCOMPARE(state->text(), QString());
        click(window, m_fixture->first);
        QVERIFY(state->text().contains(u"改过的名字"));
    }

    // A program killed while editing, 3 s after its last keystroke, leaves a recovery copy
    // with that keystroke that the next open offers.
    void recoveryCopyOfAKilledProgramIsOffered()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(childFlag), m_fixture->folder.paths().folder(), m_fixture->project,
                     QString::number(m_fixture->first)});
        QVERIFY(child.waitForStarted());
        QVERIFY2(child.waitForReadyRead(120000), "the editing program did not get ready");
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("ready"));
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(!DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Recovered")));

        m_prompter->queueQuestion(true);
        TFrmChild* window = m_fixture->open();
        QCOMPARE(m_prompter->calls().size(), 1);
        QVERIFY(m_prompter->calls().first().text.contains(QStringLiteral("模板安装交底")));
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("RecoveredLater")));
        // The restored briefing is shown at once, its node focused: the user sees it came back.
        QTRY_VERIFY(window->documentPane().isDocumentShown());
        QCOMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window, m_fixture->first));
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("RecoveredLater")));

        // Offered once: the copy is gone after the answer.
        QVERIFY(RecoveryCopies().leftFor(QFileInfo(m_fixture->project).canonicalFilePath()).isEmpty());
    }

    void recoveryCopyGoesWithACleanStore()
    {
        TFrmChild* window = m_fixture->open();
        const RecoveryCopies copies;
        const QString key = QFileInfo(m_fixture->project).canonicalFilePath();
        click(window, m_fixture->first);
        type(window, "Copy");
        QTRY_COMPARE(copies.leftFor(key).size(), 1); // ours count as left while we ask
        click(window, m_fixture->second);
        QVERIFY(copies.leftFor(key).isEmpty());
    }

    // Commands that reach a window before it has loaded its project do nothing.
    void commandsBeforeTheLoadStep()
    {
        TFrmChild window(m_fixture->folder.paths());
        window.setLocation(ProjectLocation::ofFile(m_fixture->project));
        window.show();
        QVERIFY(!window.project().isOpen());
        for (void (TFrmChild::*command)() :
             {&TFrmChild::dxBarAddDirClick, &TFrmChild::dxBarAddDirChildClick, &TFrmChild::dxBarAutoJDClick,
              &TFrmChild::dxBarNewJDClick, &TFrmChild::dxBarDelDocClick, &TFrmChild::dxBarReNameDocClick,
              &TFrmChild::dxBarFindDocClick, &TFrmChild::dxBarGcInfoClick, &TFrmChild::dxBarPrintDocClick,
              &TFrmChild::SaveShownBriefing, &TFrmChild::SaveNow, &TFrmChild::cxDBTreeIndexClick})
            (window.*command)();
        QCOMPARE(m_prompter->calls().size(), 0);
        window.closeAgreed();
    }

private:
    QByteArray document(qint64 id) const { return m_fixture->document(id); }
    static void click(TFrmChild* window, qint64 id) { ProjectFixture::click(window, id); }
    static void type(TFrmChild* window, const char* text) { ProjectFixture::type(window, text); }
};

int main(int argc, char* argv[])
{
    // Recovery copies of this test go to a folder of its own, shared with its child.
    std::optional<QTemporaryDir> data;
    if (qEnvironmentVariableIsEmpty("BRIEFING_TEST_DATA")) {
        data.emplace();
        qputenv("BRIEFING_TEST_DATA", data->path().toUtf8());
    }
    qputenv("XDG_DATA_HOME", qgetenv("BRIEFING_TEST_DATA"));
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], childFlag) == 0)
        return editAndWait(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                           QByteArray(argv[4]).toLongLong());
    TestDocumentSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentsafety.moc"
