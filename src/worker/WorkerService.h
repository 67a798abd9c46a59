#pragma once

#include "worker/WorkerProtocol.h"

#include <QHash>
#include <QJsonDocument>
#include <functional>

// The worker's side of the protocol: a handler for each task it serves, and the loop
// that reads requests on stdin and answers on stdout. Tests call answer() in-process.
class WorkerService {
public:
    using Handler = std::function<WorkerAnswer(const WorkerRequest&)>;

    void add(WorkerTask task, Handler handler);
    // Run before each request (a CPU-time limit per request, say); false when the worker
    // should end after answering this one (a fresh one is started for the next).
    void setBeforeEach(std::function<bool()> beforeEach) { m_beforeEach = std::move(beforeEach); }

    // The handler's answer. Never throws: an AppError is the answer's error, memory that
    // ran out is a refused document, any other exception a failure.
    WorkerAnswer answer(const WorkerRequest& request) const;
    // The same for one message (its JSON line and the bytes after it); the answer's
    // message carries the request's id. last tells whether the worker should end after it.
    QByteArray answerLine(const QByteArray& line, bool* last = nullptr, const QByteArray& bytes = {}) const;

    // Serves requests until stdin closes. Answers go to the stdout the process was given;
    // anything else written to stdout (engines do) goes to stderr. Returns the exit code.
    int serve() const;

private:
    QByteArray answerMessage(const QJsonDocument& json, const QByteArray& bytes, bool* last) const;

    QHash<int, Handler> m_handlers;
    std::function<bool()> m_beforeEach;
};
