// The generic request/answer channel against real processes: cat answers each line
// with the line itself, sleep never answers, true ends at once.

#include "worker/WorkerChannel.h"

#include <QtTest>

class TestWorkerChannel : public QObject {
    Q_OBJECT

private slots:
    void answersInTurn()
    {
        WorkerChannel channel(QStringLiteral("cat"));
        for (int n = 0; n < 3; ++n) {
            const QJsonObject answer = channel.request({{QStringLiteral("kind"), QStringLiteral("echo")}});
            QCOMPARE(answer.value(QStringLiteral("kind")).toString(), QStringLiteral("echo"));
        }
        QCOMPARE(channel.starts(), 1);
    }

    void silentOrDeadWorkerIsReplaced_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("stops answering") << "sleep" << QStringList{"600"} << "工作进程在 1 秒内没有回答。";
        QTest::newRow("dies") << "true" << QStringList{} << "工作进程意外结束。";
    }

    void silentOrDeadWorkerIsReplaced()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        WorkerChannel channel(program, arguments);
        channel.setTimeout(300);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                channel.request({{QStringLiteral("kind"), QStringLiteral("echo")}});
                QFAIL("the worker answered");
            } catch (const WorkerFailure& failure) {
                QCOMPARE(failure.message(), reason);
            }
            // The worker given up is gone; the next request starts a new one.
            QVERIFY(!channel.isRunning());
            QCOMPARE(channel.starts(), attempt);
        }
    }

    void missingProgram()
    {
        WorkerChannel channel(QStringLiteral("/nonexistent/briefing-render"));
        QVERIFY_THROWS_EXCEPTION(WorkerFailure, channel.request({}));
    }
};

QTEST_GUILESS_MAIN(TestWorkerChannel)
#include "tst_workerchannel.moc"
