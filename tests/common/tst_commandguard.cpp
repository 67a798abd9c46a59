/*
 * Checks that runCommand catches every kind of throw from a command, shows one message through the
 * prompter, and returns normally. An AppError shows its own message, a std::exception shows its
 * what() text, and anything else shows the general unknown-error message. ScriptedPrompter records
 * each message shown, and verifyAllAnswered checks what it recorded.
 */
#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "support/ScriptedPrompter.h"

#include <QTest>
#include <functional>
#include <stdexcept>

Q_DECLARE_METATYPE(std::function<void()>)

// Whatever a command throws ends in the general error box; the caller goes on.
class TestCommandGuard : public QObject {
    Q_OBJECT

private slots:
    void everyThrowIsShown_data()
    {
        QTest::addColumn<std::function<void()>>("command");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("nothing") << std::function<void()>([] {}) << QStringList();
        QTest::newRow("AppError") << std::function<void()>([] {
            throw AppError(QStringLiteral("无法打开工程。"));
        }) << QStringList{"|无法打开工程。"};
        QTest::newRow("std::exception")
            << std::function<void()>([] { throw std::runtime_error("bad thing"); })
            << QStringList{"|bad thing"};
        QTest::newRow("int") << std::function<void()>([] { throw 42; })
                             << QStringList{"|发生未知错误，操作没有完成。"};
        // A string literal throws a const char*, not a std::exception, so its text is not shown;
        // the general unknown-error message is shown instead.
        QTest::newRow("string literal")
            << std::function<void()>([] { throw "text"; }) << QStringList{"|发生未知错误，操作没有完成。"};
    }

    void everyThrowIsShown()
    {
        QFETCH(std::function<void()>, command);
        QFETCH(QStringList, messages);
        ScriptedPrompter prompter;
        bool returned = false;
        // returned is set only if runCommand came back normally, so the next line separates
        // "returned" from "threw".
        QVERIFY_THROWS_NO_EXCEPTION(runCommand(command); returned = true);
        QVERIFY(returned);
        QCOMPARE(prompter.messages(), messages);
        verifyAllAnswered(prompter);
    }
};

QTEST_GUILESS_MAIN(TestCommandGuard)
#include "tst_commandguard.moc"
