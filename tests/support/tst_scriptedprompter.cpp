/*
 * Tests ScriptedPrompter's end-of-test accounting. Each data row runs a script against a prompter
 * and compares its problems text, its count of unanswered questions and its count of unused
 * answers. Two fixture classes share three scripts and are run in a child copy of this program, so
 * the parent can check that their cleanup fails exactly the tests it should. main chooses child or
 * parent mode from its arguments.
 */
#include "support/MainWindowTest.h"
#include "support/ProjectWindowTest.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <functional>

namespace {

const char childFlag[] = "--fixture-child";

using Script = std::function<void(ScriptedPrompter&)>;

// Test classes run in a child process: their cleanup is what is under test, and a
// cleanup's failure cannot be expected from inside the same run.
void leaveAnAnswer(ScriptedPrompter& prompter)
{
    // Queues an answer that nothing asks for, so it is still unused at cleanup.
    prompter.queueName(true, QStringLiteral("留下的名字"));
}

void askUnscripted(ScriptedPrompter&)
{
    // Nothing is queued, so this question reaches the prompter unscripted.
    Prompter::current().question(QStringLiteral("提示"), QStringLiteral("多出来的问题？"));
}

void answerAll(ScriptedPrompter& prompter)
{
    prompter.queueQuestion(true);
    // Takes the queued Yes, so this script leaves nothing behind.
    QVERIFY(Prompter::current().question(QStringLiteral("提示"), QStringLiteral("要的问题？")));
}

class MainWindowScripts : public MainWindowTest {
    Q_OBJECT

private slots:
    // The same three scripts run in both fixtures, so the parent can expect the same pass and fail
    // pattern from each.
    void leavesAnAnswer() { leaveAnAnswer(*m_prompter); }
    void asksUnscripted() { askUnscripted(*m_prompter); }
    void answersAll() { answerAll(*m_prompter); }
};

class ProjectWindowScripts : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void leavesAnAnswer() { leaveAnAnswer(*m_prompter); }
    void asksUnscripted() { askUnscripted(*m_prompter); }
    void answersAll() { answerAll(*m_prompter); }
};

} // namespace

// The check at the end of a test: every scripted answer taken, no question unscripted.
class TestScriptedPrompter : public QObject {
    Q_OBJECT

private slots:
    void problemsNameWhatDiffers_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<int>("unused");

        // Each row gives the expected problems text, then the number of unanswered prompts, then
        // the number of unused answers. A clean script has empty text and two zeros.
        QTest::newRow("all answered") << Script(answerAll) << QString() << 0 << 0;
        // Information and error messages take no answer, so neither counts as unanswered.
        QTest::newRow("messages need no answer") << Script([](ScriptedPrompter& prompter) {
            prompter.information(QStringLiteral("提示"), QStringLiteral("好了"));
            prompter.error(QStringLiteral("错误"), QStringLiteral("坏了"));
        }) << QString() << 0 << 0;
        QTest::newRow("unused question")
            << Script([](ScriptedPrompter& prompter) { prompter.queueQuestion(false); })
            << QStringLiteral("unused answer to a question: No") << 0 << 1;
        QTest::newRow("unused choice") << Script([](ScriptedPrompter& prompter) { prompter.queueChoice(2); })
                                       << QStringLiteral("unused answer to a choice: 2") << 0 << 1;
        QTest::newRow("unused file") << Script([](ScriptedPrompter& prompter) {
            prompter.queueFile(QStringLiteral("/a/工程.KXF"));
        }) << QStringLiteral("unused answer to a file dialog: \"/a/工程.KXF\"")
                                     << 0 << 1;
        QTest::newRow("unused name") << Script(leaveAnAnswer)
                                     << QStringLiteral("unused answer to a name prompt: \"留下的名字\"") << 0
                                     << 1;
        QTest::newRow("unused password cancel")
            << Script([](ScriptedPrompter& prompter) { prompter.queuePassword(false); })
            << QStringLiteral("unused answer to a password prompt: Cancel") << 0 << 1;
        QTest::newRow("unscripted question")
            << Script(askUnscripted)
            << QStringLiteral("unexpected question (no answer scripted): 提示|多出来的问题？") << 1 << 0;
        // One Yes is queued, but a choice and a save dialog do not use it, which gives two
        // unanswered prompts and one unused answer. The expected text lists the unexpected prompts
        // in the order they came, then the leftover answer.
        QTest::newRow("unscripted choice and save dialog, one answer left")
            << Script([](ScriptedPrompter& prompter) {
                   prompter.queueQuestion(true);
                   prompter.choose(QStringLiteral("保存"), QStringLiteral("保存修改？"),
                                   {QStringLiteral("是")}, 0);
                   // Only the title and the filter are filled, and the expected text shows just
                   // those two, joined by "|".
                   prompter.saveFile({QStringLiteral("另存为"), {}, QStringLiteral("*.KXF"), {}});
               })
            << QStringLiteral("unexpected choice (no answer scripted): 保存|保存修改？\n"
                              "unexpected save-file dialog (no answer scripted): 另存为|*.KXF\n"
                              "unused answer to a question: Yes")
            << 2 << 1;
    }

    void problemsNameWhatDiffers()
    {
        QFETCH(Script, script);
        QFETCH(QString, problems);
        QFETCH(int, unanswered);
        QFETCH(int, unused);
        ScriptedPrompter prompter;
        script(prompter);
        QCOMPARE(prompter.problems(), problems);
        QCOMPARE(prompter.unanswered(), unanswered);
        QCOMPARE(prompter.unused(), unused);
    }

    void verifyFailsOnAnUnusedAnswer()
    {
        ScriptedPrompter prompter;
        prompter.queueQuestion(true);
        // QEXPECT_FAIL with Continue marks the next failing check as expected, so this test passes
        // only when verifyAllAnswered really fails.
        QEXPECT_FAIL("", "an answer left over fails the test", Continue);
        verifyAllAnswered(prompter);
    }

    // The fixtures' cleanup fails exactly the tests that leave an answer or meet an
    // unscripted question, and names what it found.
    void cleanupFailsTheTest_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("main window") << QStringLiteral("MainWindowScripts");
        QTest::newRow("project window") << QStringLiteral("ProjectWindowScripts");
    }

    void cleanupFailsTheTest()
    {
        QFETCH(QString, fixture);
        QProcess child;
        // The test log and any warnings land in one stream, so the expected lines are searched in
        // a single string.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childFlag), fixture});
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // QTest::qExec returns the number of failed tests, so 2 means leavesAnAnswer and
        // asksUnscripted failed and answersAll passed.
        QVERIFY2(child.exitCode() == 2, qPrintable(output));
        for (const QString& expected :
             {QStringLiteral("FAIL!  : %1::leavesAnAnswer()").arg(fixture),
              QStringLiteral("unused answer to a name prompt: \"留下的名字\""),
              QStringLiteral("FAIL!  : %1::asksUnscripted()").arg(fixture),
              QStringLiteral("unexpected question (no answer scripted): 提示|多出来的问题？"),
              QStringLiteral("PASS   : %1::answersAll()").arg(fixture)})
            QVERIFY2(output.contains(expected),
                     qPrintable(expected + QStringLiteral("\nnot in:\n") + output));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], childFlag) == 0) {
        // The child gets only the program's name, so the parent's QTest options do not reach the
        // child run.
        char* childArguments[] = {argv[0]};
        if (qstrcmp(argv[2], "MainWindowScripts") == 0) {
            MainWindowScripts test;
            return QTest::qExec(&test, 1, childArguments);
        }
        // Any other fixture name runs ProjectWindowScripts.
        ProjectWindowScripts test;
        return QTest::qExec(&test, 1, childArguments);
    }
    TestScriptedPrompter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scriptedprompter.moc"
