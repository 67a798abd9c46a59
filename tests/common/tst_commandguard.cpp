#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "support/ScriptedPrompter.h"

#include <QTest>
#include <functional>
#include <new>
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
        QTest::addColumn<QString>("detail");
        QTest::newRow("nothing") << std::function<void()>([] {}) << QStringList() << QString();
        QTest::newRow("AppError") << std::function<void()>([] {
            throw AppError(QStringLiteral("无法打开工程。"), QStringLiteral("disk I/O error"));
        }) << QStringList{"|无法打开工程。"}
                                  << QStringLiteral("disk I/O error");
        QTest::newRow("std::exception")
            << std::function<void()>([] { throw std::runtime_error("bad thing"); })
            << QStringList{"|发生意外错误，操作没有完成。"} << QStringLiteral("bad thing");
        QTest::newRow("bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); })
                                   << QStringList{"|内存不足，操作没有完成。请关闭其他程序后重试。"}
                                   << QString();
        QTest::newRow("int") << std::function<void()>([] { throw 42; })
                             << QStringList{"|发生未知错误，操作没有完成。"} << QString();
        QTest::newRow("string literal") << std::function<void()>([] { throw "text"; })
                                        << QStringList{"|发生未知错误，操作没有完成。"} << QString();
    }

    void everyThrowIsShown()
    {
        QFETCH(std::function<void()>, command);
        QFETCH(QStringList, messages);
        QFETCH(QString, detail);
        ScriptedPrompter prompter;
        bool returned = false;
        bool succeeded = false;
        QVERIFY_THROWS_NO_EXCEPTION(succeeded = runCommand(command); returned = true);
        QVERIFY(returned);
        QCOMPARE(prompter.messages(), messages);
        QCOMPARE(succeeded, messages.isEmpty());
        if (!messages.isEmpty())
            QCOMPARE(prompter.calls().last().detail, detail);
        verifyAllAnswered(prompter);
    }
};

QTEST_GUILESS_MAIN(TestCommandGuard)
#include "tst_commandguard.moc"
