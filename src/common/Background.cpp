/*
 * Starts work on a new thread, turns whatever it throws into an AppError there, and queues done
 * with that result onto receiver's thread.
 */
#include "common/Background.h"

#include <QMetaObject>

QThread* runInBackground(QObject* receiver, std::function<void()> work, BackgroundDone done,
                         QThread::Priority priority)
{
    QThread* thread = QThread::create([receiver, work = std::move(work), done = std::move(done)] {
        std::optional<AppError> failure;
        try {
            work();
        } catch (...) {
            // Carried to the starting thread, where done decides what the user hears.
            failure = AppError::fromCurrent();
        }
        // The lambda captures failure by copy, so it outlives this thread's stack.
        QMetaObject::invokeMethod(
            receiver, [done, failure] { done(failure); }, Qt::QueuedConnection);
    });
    thread->start(priority);
    return thread;
}
