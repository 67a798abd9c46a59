#pragma once

#include "render/RenderWorker.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

class QTemporaryDir;

// Rendering workers kept running between books: one per core (at most maxSize), each
// with its engine started ahead of the first document (warmUp), so that a book does not
// wait for engines to start. Between documents a worker whose resident memory has
// passed the limit is replaced (the engine's caches only grow), and one that died is
// started again with its next document. The workers end when the pool ends, and on
// their own when the process that started them ends without destructors
// (DocumentEngine::endProcess): a worker ends once its stdin closes.
class RenderPool {
public:
    static constexpr int maxSize = 4;
    // Resident memory (VmRSS) past which a worker is replaced between documents; the
    // engine levels off at about 450 MB on a run of generated briefings.
    static constexpr int defaultMemoryMegabytes = 1200;

    // QThread::idealThreadCount(), from 1 to maxSize.
    static int defaultSize();

    explicit RenderPool(int size = defaultSize(), const QString& program = RenderWorker::defaultProgram());
    // Workers of someone else's: used as they are, never warmed up, ended or replaced
    // (the memory limit is off until set).
    explicit RenderPool(const std::vector<RenderWorker*>& workers);
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    // The program's pool, made with its first use; its workers start on the first
    // warmUp() or document. shutdownShared() ends them (the pool stays, empty).
    static RenderPool& shared();
    static void shutdownShared();

    int size() const { return int(m_workers.size()); }
    RenderWorker& worker(int n) const { return *m_workers[size_t(n)]; }

    // 0: no limit.
    void setMemoryLimit(int megabytes) { m_memoryMegabytes = megabytes; }
    int memoryLimit() const { return m_memoryMegabytes; }

    // Starts each worker of ours that is not running and has it start its engine on a
    // small document; returns at once. Throws AppError when the exchange folder cannot
    // be made.
    void warmUp();
    // Waits until every warm-up sent has been answered (or its worker has died).
    void awaitWarmUp();
    // A worker free for the next document, or nullptr while all are at work. A worker
    // past the memory limit is ended first: the document then starts a fresh one.
    RenderWorker* idleWorker();
    // A worker that can take a document now: a free one (as idleWorker()), else a
    // running one with fewer than queueDepth documents in hand and under the memory
    // limit, which starts on the document as soon as it has answered the ones before.
    // nullptr when every worker has its queue full.
    RenderWorker* workerWithRoom();
    static constexpr int queueDepth = 2;
    // Returns when a busy worker has something to say, or after milliseconds.
    void waitForAny(int milliseconds);
    // Ends every worker of ours; the next document or warmUp() starts them again.
    void stop();

    // Workers replaced because of their memory so far.
    int recycled() const { return m_recycled; }
    // The process ids of the running workers.
    QList<qint64> processIds() const;

    // A process's resident memory in kilobytes (VmRSS of /proc/PID/status); -1 when it
    // cannot be read (the process has gone).
    static qint64 residentKilobytes(qint64 pid);

private:
    bool takeWarmUp(size_t n);
    bool pastMemoryLimit(RenderWorker& worker) const;

    std::vector<std::unique_ptr<RenderWorker>> m_owned;
    std::vector<RenderWorker*> m_workers;
    std::vector<bool> m_warming; // the worker's request in flight is a warm-up
    std::unique_ptr<QTemporaryDir> m_warmUpFolder;
    int m_memoryMegabytes = defaultMemoryMegabytes;
    int m_recycled = 0;
};
