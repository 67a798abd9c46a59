#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>
#include <functional>
#include <optional>

class QThread;

// Texts of documents read one after another on a thread of its own, through a reader
// that asks worker processes; each text is handed back on the owner's thread. The
// owner's thread never waits for a worker, whatever a document does to it.
class BackgroundTexts : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<std::optional<QString>(const QByteArray&)>;
    // Makes the reader on the background thread (a reader may hold worker processes).
    using ReaderMaker = std::function<Reader()>;

    explicit BackgroundTexts(ReaderMaker makeReader, QObject* parent = nullptr);
    // Waits for the document in hand (a worker's time limit bounds it).
    ~BackgroundTexts() override;

    // Queues the document; a queued one of the same key not yet begun is replaced.
    void read(qint64 key, const QByteArray& document);
    // Drops the queued document of the key, if any.
    void forget(qint64 key);
    // Whether documents are queued or in hand.
    bool isBusy() const;

signals:
    // text is empty and readable false when no worker could read the document.
    void textRead(qint64 key, const QString& text, bool readable);
    // Everything queued has been read.
    void idle();

private:
    void run();
    void deliver(qint64 key, const std::optional<QString>& text);

    ReaderMaker m_makeReader;
    QThread* m_thread = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QList<qint64> m_order;
    QHash<qint64, QByteArray> m_queued;
    int m_inHand = 0; // documents taken but not yet delivered
    bool m_stop = false;
};
