/*
 * Keeps a set of rendering workers, either owned and created here or borrowed from the caller, and
 * picks which one takes the next document. Only owned workers are warmed up and stopped. m_warming
 * marks a worker whose request in flight is the warm-up, so its answer is taken here and never
 * handed to a book. Memory is read from /proc before a free worker is handed out, and a worker
 * over the limit is stopped first.
 */
#include "render/RenderPool.h"

#include "data/ProcessTempFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Enough to start the engine's Writer, its fonts for Chinese text and its PDF export,
// which the first real document would otherwise pay for.
QByteArray warmUpDocument()
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0\\fs24\\uc1 ";
    for (const QChar c : QStringLiteral("技术交底"))
        rtf += "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    return rtf + " C30\\par}";
}

std::unique_ptr<RenderPool>& sharedPool()
{
    // Created on the first call to shared() and destroyed with other statics at program exit.
    static std::unique_ptr<RenderPool> pool;
    return pool;
}

} // namespace

int RenderPool::defaultSize()
{
    // Eight cores gives 4 (maxSize); a count of 0 or −1 gives 1.
    return qBound(1, QThread::idealThreadCount(), maxSize);
}

RenderPool::RenderPool(int size, const QString& program)
{
    // A size of 0 or less still makes one worker.
    for (int n = 0; n < qMax(1, size); ++n) {
        m_owned.push_back(std::make_unique<RenderWorker>(program));
        m_workers.push_back(m_owned.back().get());
    }
    m_warming.assign(m_workers.size(), false);
}

// m_owned stays empty, so warmUp and stop leave these workers alone. The memory limit starts at 0,
// which turns recycling off.
RenderPool::RenderPool(const std::vector<RenderWorker*>& workers)
    : m_workers(workers)
    , m_warming(workers.size(), false)
    , m_memoryMegabytes(0)
{
}

RenderPool::~RenderPool()
{
    stop();
}

RenderPool& RenderPool::shared()
{
    if (!sharedPool())
        sharedPool() = std::make_unique<RenderPool>();
    return *sharedPool();
}

void RenderPool::shutdownShared()
{
    if (sharedPool())
        sharedPool()->stop();
}

void RenderPool::warmUp()
{
    if (m_owned.empty())
        return;
    // The folder is made once and kept with the pool, so the warm-up file is still there when a
    // worker restarted later reads it.
    if (!m_warmUpFolder) {
        auto folder = std::make_unique<QTemporaryDir>(ProcessTempFolder::exchangeFolder() +
                                                      QStringLiteral("pool-XXXXXX"));
        QFile document(folder->filePath(QStringLiteral("warm-up.rtf")));
        const QByteArray bytes = warmUpDocument();
        if (!folder->isValid() || !document.open(QIODevice::WriteOnly) ||
            document.write(bytes) != bytes.size() || !document.flush())
            throw AppError(QStringLiteral("无法在临时文件夹中写入文件“%1”。").arg(document.fileName()));
        m_warmUpFolder = std::move(folder);
    }
    for (size_t n = 0; n < m_workers.size(); ++n) {
        RenderWorker& worker = *m_workers[n];
        // Only a free worker whose process is not running gets a warm-up; a running engine needs
        // none.
        if (worker.isBusy() || worker.channel().isRunning())
            continue;
        try {
            // Each worker writes its own PDF, named by its index, so workers warming at the same
            // time never share an output file.
            worker.begin(m_warmUpFolder->filePath(QStringLiteral("warm-up.rtf")),
                         m_warmUpFolder->filePath(QStringLiteral("warm-up-%1.pdf").arg(n)), {}, {});
            m_warming[n] = true;
        } catch (const AppError&) {
            // A worker that cannot start now is tried again with the next document.
        }
    }
}

void RenderPool::awaitWarmUp()
{
    for (size_t n = 0; n < m_workers.size(); ++n) {
        if (!m_warming[n])
            continue;
        try {
            // The flag is cleared even when the answer is an error, so the worker is offered for
            // documents again.
            m_workers[n]->channel().awaitAnswer();
        } catch (const AppError&) {
            // The next document starts a fresh worker.
        }
        m_warming[n] = false;
    }
}

bool RenderPool::takeWarmUp(size_t n)
{
    try {
        // Returns false while the warm-up is unanswered. An AppError counts as answered, and the
        // slot is freed.
        if (!m_workers[n]->finished())
            return false;
    } catch (const AppError&) {
        // The next document starts a fresh worker.
    }
    m_warming[n] = false;
    return true;
}

bool RenderPool::pastMemoryLimit(RenderWorker& worker) const
{
    // A limit of 0 or a stopped process is never over. An unreadable status gives −1, which is
    // also never over. With 1200 MB the threshold is 1228800 kB.
    if (m_memoryMegabytes <= 0 || !worker.channel().isRunning())
        return false;
    return residentKilobytes(worker.channel().processId()) > qint64(m_memoryMegabytes) * 1024;
}

RenderWorker* RenderPool::idleWorker()
{
    for (size_t n = 0; n < m_workers.size(); ++n) {
        // A warming worker is skipped until its warm-up answer has been collected.
        if (m_warming[n] && !takeWarmUp(n))
            continue;
        RenderWorker* worker = m_workers[n];
        if (worker->isBusy())
            continue;
        // The over-limit worker is stopped but still returned, and counted in m_recycled.
        if (pastMemoryLimit(*worker)) {
            worker->channel().stop();
            ++m_recycled;
        }
        return worker;
    }
    return nullptr;
}

RenderWorker* RenderPool::workerWithRoom()
{
    if (RenderWorker* idle = idleWorker())
        return idle;
    for (size_t n = 0; n < m_workers.size(); ++n) {
        RenderWorker* worker = m_workers[n];
        // A worker past the limit is replaced once it is free; one that has died
        // answers its documents with a failure first.
        if (m_warming[n] || worker->channel().inFlight() >= queueDepth || !worker->channel().isRunning() ||
            pastMemoryLimit(*worker))
            continue;
        return worker;
    }
    return nullptr;
}

void RenderPool::waitForAny(int milliseconds)
{
    QList<WorkerChannel*> busy;
    for (RenderWorker* worker : m_workers) {
        if (worker->isBusy())
            busy.append(&worker->channel());
    }
    // With no busy worker this returns at once, without waiting.
    if (!busy.isEmpty())
        WorkerChannel::waitForAny(busy, milliseconds);
}

void RenderPool::stop()
{
    for (const std::unique_ptr<RenderWorker>& worker : m_owned)
        worker->channel().stop();
    // All warming flags are cleared, since no stopped worker has a warm-up in flight.
    m_warming.assign(m_workers.size(), false);
}

QList<qint64> RenderPool::processIds() const
{
    QList<qint64> ids;
    for (RenderWorker* worker : m_workers) {
        // Stopped workers contribute no id.
        if (worker->channel().isRunning())
            ids.append(worker->channel().processId());
    }
    return ids;
}

qint64 RenderPool::residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   123456 kB" yields 123456: the six-character label is dropped,
        // the rest trimmed and cut at the first space. A missing VmRSS line gives −1.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}
