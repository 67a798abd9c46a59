/*
 * Reads document texts on one low-priority thread, started on the first read(). A mutex guards the
 * key order, the queued bytes, the in-hand count and the stop flag. run() takes keys in FIFO order
 * and reads them outside the lock. It then queues deliver() back onto the owner's thread, which
 * emits textRead, and idle once nothing is left.
 */
#include "search/BackgroundTexts.h"

#include "common/AppError.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

BackgroundTexts::BackgroundTexts(ReaderMaker makeReader, QObject* parent)
    : QObject(parent)
    , m_makeReader(std::move(makeReader))
{
}

// The stop flag is set under the lock so that run() cannot miss it between its check and its wait.
// A document still queued is dropped, not read.
BackgroundTexts::~BackgroundTexts()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundTexts::read(qint64 key, const QByteArray& document)
{
    const QMutexLocker lock(&m_mutex);
    // A replaced key keeps its old place in the order.
    if (!m_queued.contains(key))
        m_order.append(key);
    m_queued.insert(key, document);
    if (!m_thread) {
        m_thread = QThread::create([this] { run(); });
        m_thread->start(QThread::LowPriority);
    }
    m_wake.wakeAll();
}

void BackgroundTexts::forget(qint64 key)
{
    const QMutexLocker lock(&m_mutex);
    // Only a document not yet taken is dropped; one already in hand is still delivered.
    if (m_queued.remove(key))
        m_order.removeOne(key);
}

bool BackgroundTexts::isBusy() const
{
    const QMutexLocker lock(&m_mutex);
    return !m_order.isEmpty() || m_inHand > 0;
}

void BackgroundTexts::run()
{
    // Made on this thread, so any worker process the reader holds belongs to it.
    const Reader reader = m_makeReader();
    for (;;) {
        qint64 key = 0;
        QByteArray document;
        {
            QMutexLocker lock(&m_mutex);
            while (m_order.isEmpty() && !m_stop)
                m_wake.wait(&m_mutex);
            if (m_stop)
                return;
            key = m_order.takeFirst();
            document = m_queued.take(key);
            // Counted until deliver() runs, so isBusy() stays true between taking a document and
            // handing its text back.
            ++m_inHand;
        }
        std::optional<QString> text;
        try {
            text = reader(document);
        } catch (...) {
            // Told as unreadable, as a document a worker cannot read is; the queue goes on.
            qWarning("A stored document's text was not read: %s",
                     qPrintable(AppError::fromCurrent().message()));
        }
        // The text is copied into the lambda; deliver() runs on the thread this object lives on.
        QMetaObject::invokeMethod(
            this, [this, key, text] { deliver(key, text); }, Qt::QueuedConnection);
    }
}

void BackgroundTexts::deliver(qint64 key, const std::optional<QString>& text)
{
    bool done = false;
    {
        const QMutexLocker lock(&m_mutex);
        --m_inHand;
        done = m_order.isEmpty() && m_inHand == 0;
    }
    // A document that gave no text is reported as an empty text with readable false.
    emit textRead(key, text.value_or(QString()), text.has_value());
    if (done)
        emit idle();
}
