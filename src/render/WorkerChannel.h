#pragma once

#include "common/AppError.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

// The worker did not answer: it could not start, ended, or stayed silent too long.
class WorkerFailure : public AppError {
public:
    using AppError::AppError;
};

// A request/answer channel to a worker process of our own: one JSON object a line on
// the worker's stdin, one JSON object a line back on its stdout, in turn. The worker is
// started by the first request; one that dies or stops answering is ended, and the next
// request starts a fresh one. Generic: the request's "kind" says what to do.
class WorkerChannel {
public:
    explicit WorkerChannel(QString program, QStringList arguments = {});
    ~WorkerChannel();
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // How long one request may take before the worker is given up (milliseconds).
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    int timeout() const { return m_timeout; }

    // Sends the request and returns the worker's answer. Throws WorkerFailure when the
    // worker cannot start, ends, answers garbage or answers late; it is then ended.
    QJsonObject request(const QJsonObject& request);

    // Ends the worker (it ends on its own when its stdin closes).
    void stop();
    bool isRunning() const;
    qint64 processId() const;
    // How many workers have been started so far.
    int starts() const { return m_starts; }

private:
    void start();
    [[noreturn]] void fail(const QString& reason);

    QString m_program;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
    int m_timeout = 60000;
    int m_starts = 0;
    qint64 m_nextId = 1;
};
