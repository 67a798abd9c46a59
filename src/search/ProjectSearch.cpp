/*
 * Keeps one project's search index current from two sides: background runs of ProjectIndexer on a
 * thread of their own, and the window's stores, renames and deletions applied on the window's
 * thread. A refresh while a run is going only sets m_again, and finishRun starts one more run
 * after joining the thread. Each stored document gets a token; BackgroundTexts reads its text, and
 * storeText writes only the newest token of a briefing, using m_pending and m_latest to drop
 * superseded or deleted stores. Progress, totals and the unreadable count cross threads through
 * atomics.
 */
#include "search/ProjectSearch.h"

#include "common/AppError.h"
#include "common/Background.h"
#include "data/Connection.h"
#include "data/ProjectLocation.h"
#include "search/DocumentTextReader.h"

#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

namespace {

// Each call makes a new DocumentTextReader shared by the copies of the returned function, so every
// run or store owner gets its own worker processes.
ProjectIndexer::TextReader workerReader()
{
    auto reader = std::make_shared<DocumentTextReader>();
    return [reader](const QByteArray& document) { return (*reader)(document); };
}

} // namespace

ProjectSearch::ProjectSearch(const QString& projectPath, QObject* parent, TextReaderMaker makeReader)
    : QObject(parent)
    , m_projectPath(projectPath)
    , m_makeReader(makeReader ? std::move(makeReader) : TextReaderMaker(workerReader))
    , m_index(std::make_unique<SearchIndex>(SearchIndex::cachePathFor(projectPath)))
{
}

ProjectSearch::ProjectSearch(const Connection& project, const ProjectLocation& location, QObject* parent,
                             TextReaderMaker makeReader)
    : QObject(parent)
    , m_projectPath(location.filePath())
    , m_project(&project)
    , m_serverProjectId(location.projectId())
    , m_makeReader(makeReader ? std::move(makeReader) : TextReaderMaker(workerReader))
    , m_index(std::make_unique<SearchIndex>(SearchIndex::cachePathFor(location)))
{
}

ProjectSearch::~ProjectSearch()
{
    if (m_thread) {
        // Asks the run to stop at its next progress call, then joins it before the index and
        // atomics it uses are destroyed.
        m_stop.storeRelaxed(1);
        m_thread->wait();
        delete m_thread;
    }
}

void ProjectSearch::refresh()
{
    if (m_thread) {
        // A running pass is not interrupted; finishRun starts the next one once it ends.
        m_again = true;
        return;
    }
    start();
}

void ProjectSearch::start()
{
    m_stop.storeRelaxed(0);
    m_done.storeRelaxed(0);
    // Set up here, where the window's connection may change, and opened by the run:
    // connections belong to the thread that opens them.
    auto settings = std::make_shared<Connection>();
    if (m_project)
        settings->configureLike(*m_project);
    else
        settings->setDatabasePath(m_projectPath);
    // Copied here so the background lambda works on values rather than reading members the window
    // thread may change.
    const qint64 serverProjectId = m_serverProjectId;
    const QString indexPath = m_index->path();
    const TextReaderMaker makeReader = m_makeReader;
    m_thread = runInBackground(
        this,
        [=, this] {
            // The project is read read-only while the window writes it.
            Connection projectFile;
            projectFile.configureLike(*settings);
            projectFile.setReadOnly(true);
            SearchIndex index(indexPath);
            const ProjectIndexer::TextReader reader = makeReader();
            const ProjectIndexer::Outcome outcome = ProjectIndexer::update(
                projectFile, index, reader,
                [this](int done, int total) {
                    m_done.storeRelaxed(done);
                    m_total.storeRelaxed(total);
                    // Progress is told every 50 briefings and at the end, not per row.
                    if (done % 50 == 0 || done == total)
                        QMetaObject::invokeMethod(
                            this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
                    return m_stop.loadRelaxed() == 0;
                },
                serverProjectId);
            m_unreadable.storeRelaxed(outcome.unreadable);
        },
        [this](const std::optional<AppError>& failure) {
            finishRun(failure ? failure->message() : QString());
        },
        QThread::LowPriority);
}

void ProjectSearch::finishRun(const QString& failed)
{
    // Joins the thread before deleting it; with a refresh pending, a fresh run starts and indexed
    // waits for that run instead.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (m_again) {
        m_again = false;
        start();
        return;
    }
    emit indexed(failed);
}

void ProjectSearch::noteStored(qint64 id, const QString& name, const QByteArray& document)
{
    // A running pass may have read the old bytes: the next one sees the new fingerprint.
    if (m_thread)
        m_again = true;
    if (!m_texts) {
        // Created on the first store and reused; its idle signal is forwarded as stored, which
        // waitForStores listens for.
        m_texts = new BackgroundTexts(m_makeReader, this);
        connect(m_texts, &BackgroundTexts::textRead, this,
                [this](qint64 key, const QString& text, bool) { storeText(key, text); });
        connect(m_texts, &BackgroundTexts::idle, this, &ProjectSearch::stored);
    }
    // An older store not yet read is not read at all.
    if (const auto older = m_latest.constFind(id); older != m_latest.constEnd()) {
        m_texts->forget(*older);
        m_pending.remove(*older);
    }
    // Tokens grow by one per store: two saves of briefing 7 get tokens 1 and 2, and m_latest then
    // maps 7 to 2.
    const qint64 token = m_nextToken++;
    m_pending.insert(token, {id, name, DocumentFingerprint::of(document)});
    m_latest.insert(id, token);
    m_texts->read(token, document);
}

void ProjectSearch::storeText(qint64 token, const QString& text)
{
    // A briefing deleted meanwhile stays out; one stored again waits for its newer text.
    const auto pending = m_pending.constFind(token);
    if (pending == m_pending.constEnd())
        return;
    const PendingStore store = *pending;
    m_pending.erase(pending);
    // Only the briefing's newest store is written; text for an older token is dropped.
    if (m_latest.value(store.id) != token)
        return;
    m_latest.remove(store.id);
    try {
        m_index->store(store.id, store.name, text, store.fingerprint);
    } catch (const AppError&) {
        // The record is stored; the next pass finds the entry out of date.
        refresh();
    }
}

bool ProjectSearch::isStoring() const
{
    return m_texts && m_texts->isBusy();
}

bool ProjectSearch::waitForStores(int milliseconds)
{
    if (!isStoring())
        return true;
    // A local loop keeps events and the reader's signals flowing, and quits on stored or on the
    // timer, whichever comes first.
    QEventLoop loop;
    connect(this, &ProjectSearch::stored, &loop, &QEventLoop::quit);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return !isStoring();
}

void ProjectSearch::noteStoredFile(qint64 id, const QString& name, const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取“%1”以更新搜索索引。").arg(name));
    noteStored(id, name, in.readAll());
}

void ProjectSearch::noteRenamed(qint64 id, const QString& name)
{
    // A store still being read takes the new name too, so its later write does not bring back the
    // old name.
    if (const auto token = m_latest.constFind(id); token != m_latest.constEnd())
        m_pending[*token].name = name;
    m_index->rename(id, name);
}

void ProjectSearch::noteRemoved(const QList<qint64>& ids)
{
    for (const qint64 id : ids) {
        // Stores not yet read are cancelled so their text cannot put a deleted briefing back into
        // the index.
        if (const auto token = m_latest.constFind(id); token != m_latest.constEnd()) {
            if (m_texts)
                m_texts->forget(*token);
            m_pending.remove(*token);
            m_latest.erase(token);
        }
        m_index->remove(id);
    }
}
