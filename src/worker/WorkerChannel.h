#pragma once

#include "common/AppError.h"
#include "worker/WorkerProtocol.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

class QProcess;

// The worker did not answer: it could not start, ended, or stayed silent too long.
class WorkerFailure : public AppError {
public:
    using AppError::AppError;
};

// A request/answer channel to a worker process of our own: one message (a JSON line,
// a document's bytes raw after it) on the worker's stdin, one back on its stdout, in turn. The worker is
// started by the first request; one that dies or stops answering is ended, and the next
// request starts a fresh one. A worker that sends more than an answer can hold is ended
// too: the window's memory is not the worker's to fill.
class WorkerChannel {
public:
    explicit WorkerChannel(QString program, QStringList arguments = {});
    ~WorkerChannel();
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // The environment workers start with; the process's own unless set.
    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    // How long one request may take before the worker is given up (milliseconds).
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int timeout() const { return m_timeout; }

    // Sends the request and returns the worker's answer. Throws WorkerFailure when the
    // worker cannot start, ends, answers garbage or answers late; it is then ended.
    QJsonObject request(const QJsonObject& request);
    // The same with the typed protocol; throws as request() does.
    WorkerAnswer ask(const WorkerRequest& request);
    // The same, keeping the window's events flowing while the worker is at it.
    WorkerAnswer askWhileEventsFlow(const WorkerRequest& request);

    // The same in two steps, so that several workers can work at once: send() starts
    // the worker if need be and sends; answer() takes the answer once it has come
    // (nothing while the worker is still at it) and throws as request() does. Requests
    // sent while one is in flight wait in the worker's stdin and are answered in turn,
    // so a worker starts on the next one as soon as it has answered; answer() gives
    // the oldest request's answer, and a failure drops every request in flight. Each
    // request has the timeout from the moment the one before it was answered.
    void send(const QJsonObject& request);
    void send(const WorkerRequest& request);
    std::optional<QJsonObject> answer();
    std::optional<WorkerAnswer> typedAnswer();
    // Waits for the answer to what was sent, without events; throws as request() does.
    WorkerAnswer awaitAnswer();
    bool isBusy() const { return !m_pending.empty(); }
    // Requests sent and not yet answered.
    int inFlight() const { return int(m_pending.size()); }
    // Returns when one of the busy channels has something to say (an answer, or its
    // worker ended) or after milliseconds; keeps the events flowing meanwhile.
    static void waitForAny(const QList<WorkerChannel*>& channels, int milliseconds);

    // Ends the worker (it ends on its own when its stdin closes).
    void stop();
    // Ends the worker at once, whatever it is doing.
    void kill();
    bool isRunning() const;
    qint64 processId() const;
    // How many workers have been started so far.
    int starts() const { return m_starts; }

    // The longest answer line taken from a worker (bytes).
    static constexpr qsizetype maxAnswerBytes = qsizetype(384) << 20;

private:
    void start();
    // Starts the worker if need be and gives the next request its id.
    qint64 enqueue();
    void transmit(const QByteArray& message);
    // A whole answer (its line and its bytes) is in the buffer already.
    bool hasMessage() const;
    // The answer's line and the bytes after it once both have come.
    std::optional<QJsonObject> takeMessage(QByteArray& bytes);
    [[noreturn]] void fail(const QString& reason, const QString& detail = {});
    void forgetMessage();

    QString m_program;
    QStringList m_arguments;
    std::optional<QProcessEnvironment> m_environment;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;           // bytes at m_buffer's start known to hold no line's end
    std::optional<QJsonObject> m_line; // the answer's line while its bytes are still coming
    qint64 m_byteCount = -1;
    int m_timeout = 60000;
    int m_starts = 0;
    qint64 m_nextId = 1;
    std::deque<qint64> m_pending; // ids of the requests in flight, oldest first
    QDeadlineTimer m_deadline;
};
