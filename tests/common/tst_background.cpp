/*
 * Checks that runInBackground runs its work on another thread and reports the result to a callback
 * on the starting thread. The callback gets an empty optional when the work ends normally, or an
 * AppError built from whatever was thrown. The error's message, detail and cause depend on the
 * kind of exception: an AppError keeps its own, a std::exception gives its what() as the detail,
 * and bad_alloc and other throws get fixed messages. A second test checks that no callback arrives
 * once the receiver has been destroyed.
 */
#include "common/AppError.h"
#include "common/Background.h"

#include <QTest>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

// Registering std::function<void()> lets each row carry the work itself as test data.
Q_DECLARE_METATYPE(std::function<void()>)

// Work on another thread hands whatever it throws back to the thread that started it.
class TestBackground : public QObject {
    Q_OBJECT

private slots:
    void failuresReachTheStarter_data()
    {
        QTest::addColumn<std::function<void()>>("work");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("cause");
        // In this row the work returns normally: no error is reported, and the unused columns hold
        // empty values and Unknown.
        QTest::newRow("ends") << std::function<void()>([] {}) << false << QString() << QString()
                              << int(Refusal::Cause::Unknown);
        QTest::newRow("AppError") << std::function<void()>([] {
            throw AppError(QStringLiteral("工程文件无法读取。"), QStringLiteral("disk I/O error"),
                           Refusal::Cause::DiskFull);
        }) << true << QStringLiteral("工程文件无法读取。")
                                  << QStringLiteral("disk I/O error") << int(Refusal::Cause::DiskFull);
        // The what() text of a standard exception becomes the detail, under a general message,
        // with cause Unknown.
        QTest::newRow("std::exception")
            << std::function<void()>([] { throw std::out_of_range("index 7 beyond 3"); }) << true
            << QStringLiteral("发生意外错误，操作没有完成。") << QStringLiteral("index 7 beyond 3")
            << int(Refusal::Cause::Unknown);
        // Out of memory has its own message and no detail.
        QTest::newRow("bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); }) << true
                                   << QStringLiteral("内存不足，操作没有完成。请关闭其他程序后重试。")
                                   << QString() << int(Refusal::Cause::Unknown);
        // A throw that is not an exception class, like the int 42 here, gets the unknown-error
        // message.
        QTest::newRow("unknown") << std::function<void()>([] { throw 42; }) << true
                                 << QStringLiteral("发生未知错误，操作没有完成。") << QString()
                                 << int(Refusal::Cause::Unknown);
    }

    void failuresReachTheStarter()
    {
        QFETCH(std::function<void()>, work);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(int, cause);
        // The callback is tied to this receiver. It lives on the test thread, so the callback must
        // run there.
        QObject receiver;
        QThread* ranOn = nullptr;
        QThread* toldOn = nullptr;
        bool told = false;
        std::optional<AppError> failure;
        QThread* thread = runInBackground(
            &receiver,
            [&] {
                ranOn = QThread::currentThread();
                work();
            },
            [&](const std::optional<AppError>& error) {
                toldOn = QThread::currentThread();
                failure = error;
                told = true;
            });
        // QTRY_VERIFY runs the event loop while it waits, so the callback posted to the receiver's
        // thread can be delivered.
        QTRY_VERIFY(told);
        QVERIFY(thread->wait(5000));
        // The caller owns the returned thread and must delete it once wait() has returned.
        delete thread;
        // The callback must run on the test thread, and the work on a different thread.
        QCOMPARE(toldOn, QThread::currentThread());
        QVERIFY(ranOn != QThread::currentThread());
        QCOMPARE(failure.has_value(), fails);
        if (fails) {
            QCOMPARE(failure->message(), message);
            QCOMPARE(failure->detail(), detail);
            QCOMPARE(int(failure->cause()), cause);
        }
    }

    // The receiver is destroyed after the work has ended but before any events are processed, so
    // the callback it would get is never delivered.
    void nobodyToldOnceTheReceiverIsGone()
    {
        bool told = false;
        QThread* thread = nullptr;
        {
            QObject receiver;
            thread = runInBackground(
                &receiver, [] { throw std::runtime_error("late"); },
                [&](const std::optional<AppError>&) { told = true; });
            QVERIFY(thread->wait(5000));
        }
        // Delivers anything still posted. If a callback were pending for the destroyed receiver,
        // told would become true here.
        QCoreApplication::processEvents();
        QVERIFY(!told);
        delete thread;
    }
};

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
