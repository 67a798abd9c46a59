#include "frame/DocumentEngine.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/ShownDocument.h"
#include "project/MDIChild.h"
#include "shell/Main.h"
#include "support/EngineForTests.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Set in the process that runs the failing start: the engine starts once per process.
constexpr char childVariable[] = "BRIEFING_ENGINE_WARM_CHILD";
const QString startingNotice = QStringLiteral("正在启动文档引擎…");

} // namespace

// The engine starts in the background at program start: a briefing clicked meanwhile
// is shown once it runs, and an engine that cannot start is said once, not per click.
class TestEngineWarm : public QObject {
    Q_OBJECT

private slots:
    // The real start takes a second or more, so the clicks right after it come while
    // it is under way.
    void clicksDuringTheStartShowTheLastOneOnceReady()
    {
        if (qEnvironmentVariableIsSet(childVariable))
            QSKIP("runs in the parent process");
        useTestEngineProfile();
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        TFrmChild* window = fixture.open();
        DocumentEngine& engine = DocumentEngine::instance();
        engine.startInBackground();
        QVERIFY(engine.isStarting());

        ProjectFixture::click(window, fixture.first);
        DocumentView* view = window->FramerOffice->view();
        QCOMPARE(view->notice(), startingNotice);
        QVERIFY(view->isBusy());
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        // Keys typed meanwhile go nowhere, and never into the document later.
        view->setFocus();
        QTest::keyClicks(view, "abc");
        QVERIFY(view->isBusy());
        ProjectFixture::click(window, fixture.second);
        QCOMPARE(view->notice(), startingNotice);

        QTRY_VERIFY_WITH_TIMEOUT(!window->FramerOffice->DocumentPath().isEmpty(), 120000);
        QVERIFY(engine.isStarted());
        QCOMPARE(window->shownDocument().record()->id, fixture.second);
        QVERIFY(view->notice().isEmpty());
        QVERIFY(!view->isBusy());
        // The whole show ran: the overview's values are in, and are no change.
        QVERIFY(window->FramerOffice->document()->text().contains(QStringLiteral("滨江花园")));
        QVERIFY(!window->FramerOffice->DocumentModified());
        QVERIFY(!window->FramerOffice->document()->text().contains(QStringLiteral("abc")));
        QCOMPARE(prompter.messages(), QStringList());

        // Once the engine runs, a click shows at once.
        ProjectFixture::click(window, fixture.first);
        QCOMPARE(window->shownDocument().record()->id, fixture.first);
        verifyAllAnswered(prompter);
    }

    void failedStartIsSaidOnceAtStart()
    {
        if (!qEnvironmentVariableIsSet(childVariable)) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("failedStartIsSaidOnceAtStart")});
            QVERIFY(child.waitForFinished(240000));
            const QByteArray output = child.readAll();
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), output.constData());
            return;
        }
        // As when Config.ini names a program folder without LibreOffice.
        QTemporaryDir nowhere;
        QVERIFY(nowhere.isValid());
        DocumentEngine& engine = DocumentEngine::instance();
        engine.configure(nowhere.path(), nowhere.filePath(QStringLiteral("profile")));
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        engine.startInBackground();
        QVERIFY(!engine.isStarting());
        TFrmMain main(fixture.folder.paths());
        main.show();
        QTRY_COMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.messages().constFirst().contains(QStringLiteral("找不到文档引擎")),
                 qPrintable(prompter.messages().constFirst()));

        TFrmChild* window = fixture.open();
        for (const qint64 id : {fixture.first, fixture.second, fixture.first}) {
            ProjectFixture::click(window, id);
            QCOMPARE(window->FramerOffice->view()->notice(), engine.failure());
            QVERIFY(!window->FramerOffice->view()->isBusy());
        }
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(prompter.messages().size(), 1);
        verifyAllAnswered(prompter);
    }
};

QTEST_MAIN(TestEngineWarm)
#include "tst_enginewarm.moc"
