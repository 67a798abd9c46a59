/*
 * Runs a worker process and exchanges line-delimited JSON with it. request() starts the process if
 * none is running, tags the request with a fresh increasing id and writes it as one compact line.
 * It then reads stdout into m_buffer until a full line arrives and returns that line as an object
 * whose id matches. Every failure goes through fail(), which kills the process, drops it and
 * throws WorkerFailure, so the next request starts a fresh worker. start() clears the buffer, so
 * stale bytes from the old worker are never read. stop() closes stdin first and kills only a
 * worker that has not ended within three seconds.
 */
#include "render/WorkerChannel.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>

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
    m_process->start(m_program, m_arguments);
    ++m_starts;
    m_buffer.clear();
    // m_timeout bounds the start as well as each request, and m_starts counts every attempt,
    // including ones that fail to start.
    if (!m_process->waitForStarted(m_timeout))
        fail(QStringLiteral("无法启动工作进程“%1”：%2").arg(m_program, m_process->errorString()));
}

void WorkerChannel::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A closed stdin ends a healthy worker; one that hangs is killed.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

void WorkerChannel::fail(const QString& reason)
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
    m_process.reset();
    throw WorkerFailure(reason);
}

QJsonObject WorkerChannel::request(const QJsonObject& request)
{
    if (!isRunning()) {
        m_process.reset();
        start();
    }
    QJsonObject sent = request;
    const qint64 id = m_nextId++;
    sent.insert(QStringLiteral("id"), id);
    m_process->write(QJsonDocument(sent).toJson(QJsonDocument::Compact) + '\n');

    const QDeadlineTimer deadline(m_timeout);
    for (;;) {
        // The buffer is checked before the process state, so an answer fully read before the
        // worker ended is still returned.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            QJsonParseError error;
            const QJsonDocument answer = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !answer.isObject())
                fail(QStringLiteral("工作进程的回答无法识别。"));
            // An answer to an earlier request that timed out belongs to a killed worker,
            // so ids always match; a mismatch is a broken worker.
            if (answer.object().value(QStringLiteral("id")).toInteger() != id)
                fail(QStringLiteral("工作进程的回答不属于这个请求。"));
            return answer.object();
        }
        if (m_process->state() != QProcess::Running)
            fail(QStringLiteral("工作进程意外结束。"));
        if (deadline.hasExpired())
            fail(QStringLiteral("工作进程在 %1 秒内没有回答。").arg(m_timeout / 1000));
        // The wait lasts at least one millisecond, even at the deadline. After a failed wait,
        // whatever the process wrote last is still taken into the buffer, and the next pass checks
        // the state and the deadline.
        if (m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_buffer += m_process->readAllStandardOutput();
        else
            m_buffer += m_process->readAllStandardOutput(); // what came before it ended
    }
}
