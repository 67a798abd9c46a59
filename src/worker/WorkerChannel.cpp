#include "worker/WorkerChannel.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>

WorkerChannel::WorkerChannel(QString program, QStringList arguments)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
{
}

WorkerChannel::~WorkerChannel()
{
    stop();
}

bool WorkerChannel::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 WorkerChannel::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

void WorkerChannel::start()
{
    m_process = std::make_unique<QProcess>();
    // The worker's diagnostics (and the engine's) go where ours go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (m_environment)
        m_process->setProcessEnvironment(*m_environment);
    m_process->start(m_program, m_arguments);
    ++m_starts;
    forgetMessage();
    if (!m_process->waitForStarted(m_timeout))
        fail(QStringLiteral("无法启动工作进程“%1”：%2").arg(m_program, m_process->errorString()));
}

void WorkerChannel::stop()
{
    if (!m_process)
        return;
    // One at work on a request nobody waits for anymore may be blocked writing its answer.
    if (!m_pending.empty()) {
        kill();
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        // A closed stdin ends a healthy worker; one that hangs is killed.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
    m_pending.clear();
    forgetMessage();
}

bool WorkerChannel::hasMessage() const
{
    if (m_line)
        return m_buffer.size() >= m_byteCount;
    return m_buffer.contains('\n');
}

void WorkerChannel::forgetMessage()
{
    m_buffer.clear();
    m_scanned = 0;
    m_line.reset();
    m_byteCount = -1;
}

void WorkerChannel::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
    m_pending.clear();
    forgetMessage();
}

void WorkerChannel::fail(const QString& reason, const QString& detail)
{
    m_pending.clear();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
    forgetMessage();
    throw WorkerFailure(reason, detail);
}

void WorkerChannel::send(const QJsonObject& request)
{
    QJsonObject sent = request;
    sent.insert(QStringLiteral("id"), enqueue());
    transmit(QJsonDocument(sent).toJson(QJsonDocument::Compact) + '\n');
}

void WorkerChannel::send(const WorkerRequest& request)
{
    const qint64 id = enqueue();
    transmit(request.toMessage(id));
}

qint64 WorkerChannel::enqueue()
{
    if (!isRunning()) {
        // Requests sent to a worker that has died are lost with it.
        m_pending.clear();
        forgetMessage();
        m_process.reset();
        start();
    }
    // A request waiting behind others gets its time from when the one before is answered.
    if (m_pending.empty())
        m_deadline = QDeadlineTimer(m_timeout);
    m_pending.push_back(m_nextId++);
    return m_pending.back();
}

void WorkerChannel::transmit(const QByteArray& message)
{
    const QDeadlineTimer written(m_timeout);
    m_process->write(message);
    // Handed to the pipe now: without an event loop QProcess would write only once
    // someone waits for the answer, and the worker could not start on it meanwhile.
    while (m_process->bytesToWrite() > 0 &&
           m_process->waitForBytesWritten(int(qMax<qint64>(1, written.remainingTime())))) {
    }
}

std::optional<QJsonObject> WorkerChannel::takeMessage(QByteArray& bytes)
{
    if (m_pending.empty() || !m_process)
        fail(QStringLiteral("没有等待回答的请求。"));
    // Only what came since the last look can hold the line's end: a long answer is
    // scanned once, not once per piece. What follows an answer (the next request's) is
    // scanned from its start.
    m_buffer += m_process->readAllStandardOutput();
    if (!m_line) {
        const qsizetype end = m_buffer.indexOf('\n', m_scanned);
        m_scanned = end >= 0 ? 0 : m_buffer.size();
        if (end >= 0) {
            QJsonParseError error;
            const QJsonDocument answer =
                QJsonDocument::fromJson(QByteArray::fromRawData(m_buffer.constData(), end), &error);
            if (error.error != QJsonParseError::NoError || !answer.isObject())
                fail(QStringLiteral("工作进程的回答无法识别。"));
            // A worker given up is killed, so an answer always belongs to the request in
            // flight; one that does not is a broken worker.
            if (answer.object().value(QStringLiteral("id")).toInteger() != m_pending.front())
                fail(QStringLiteral("工作进程的回答不属于这个请求。"));
            const std::optional<qint64> count = WorkerProtocol::byteCount(answer.object());
            if (!count)
                fail(QStringLiteral("工作进程的回答无法识别。"));
            if (*count > maxAnswerBytes)
                fail(QStringLiteral("工作进程的回答过长。"));
            m_buffer.remove(0, end + 1);
            m_line = answer.object();
            m_byteCount = *count;
        }
    }
    if (m_line && m_buffer.size() >= m_byteCount) {
        if (m_byteCount < 0) {
            bytes = QByteArray();
        } else if (m_buffer.size() == m_byteCount) {
            // The usual case: the answer's bytes are all there is.
            bytes = m_byteCount == 0 ? QByteArray("") : std::move(m_buffer);
            m_buffer = QByteArray();
        } else {
            bytes = m_buffer.first(m_byteCount);
            m_buffer.remove(0, m_byteCount);
        }
        const QJsonObject line = std::move(*m_line);
        m_line.reset();
        m_byteCount = -1;
        m_pending.pop_front();
        // The next request in line starts now.
        if (!m_pending.empty())
            m_deadline = QDeadlineTimer(m_timeout);
        return line;
    }
    if (m_buffer.size() > maxAnswerBytes)
        fail(QStringLiteral("工作进程的回答过长。"));
    if (m_process->state() != QProcess::Running) {
        // How it ended, for the details: a signal (the sandbox, a crash) or its own exit.
        m_process->waitForFinished(1000);
        const QString how = m_process->exitStatus() == QProcess::CrashExit
                                ? QStringLiteral("the worker was ended by a signal")
                                : QStringLiteral("the worker exited with code %1").arg(m_process->exitCode());
        fail(QStringLiteral("工作进程意外结束。"), how);
    }
    if (m_deadline.hasExpired())
        fail(QStringLiteral("工作进程在 %1 秒内没有回答。").arg((m_timeout + 999) / 1000));
    return std::nullopt;
}

std::optional<QJsonObject> WorkerChannel::answer()
{
    QByteArray bytes;
    std::optional<QJsonObject> line = takeMessage(bytes);
    if (line && !bytes.isNull()) {
        // Whoever reads the answer as JSON finds the bytes where toJson() puts them.
        const WorkerAnswer typed = WorkerAnswer::fromMessage(*line, bytes);
        line = typed.toJson();
    }
    return line;
}

std::optional<WorkerAnswer> WorkerChannel::typedAnswer()
{
    QByteArray bytes;
    if (const std::optional<QJsonObject> line = takeMessage(bytes))
        return WorkerAnswer::fromMessage(*line, bytes);
    return std::nullopt;
}

WorkerAnswer WorkerChannel::ask(const WorkerRequest& request)
{
    send(request);
    return awaitAnswer();
}

WorkerAnswer WorkerChannel::askWhileEventsFlow(const WorkerRequest& request)
{
    send(request);
    for (;;) {
        if (const std::optional<WorkerAnswer> answer = typedAnswer())
            return *answer;
        waitForAny({this}, m_timeout);
    }
}

QJsonObject WorkerChannel::request(const QJsonObject& request)
{
    send(request);
    for (;;) {
        if (std::optional<QJsonObject> reply = answer())
            return *reply;
        m_process->waitForReadyRead(int(qMax<qint64>(1, m_deadline.remainingTime())));
    }
}

WorkerAnswer WorkerChannel::awaitAnswer()
{
    for (;;) {
        if (std::optional<WorkerAnswer> reply = typedAnswer())
            return *reply;
        m_process->waitForReadyRead(int(qMax<qint64>(1, m_deadline.remainingTime())));
    }
}

void WorkerChannel::waitForAny(const QList<WorkerChannel*>& channels, int milliseconds)
{
    QEventLoop loop;
    for (WorkerChannel* channel : channels) {
        if (!channel->isBusy() || !channel->m_process)
            continue;
        QProcess* process = channel->m_process.get();
        if (process->bytesAvailable() > 0 || process->state() != QProcess::Running || channel->hasMessage())
            return;
        QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        milliseconds = int(qMin<qint64>(milliseconds, qMax<qint64>(1, channel->m_deadline.remainingTime())));
    }
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
