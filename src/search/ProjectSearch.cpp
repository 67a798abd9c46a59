#include "search/ProjectSearch.h"

#include "common/AppError.h"
#include "search/DocxText.h"

#include <QFile>
#include <QMetaObject>

ProjectSearch::ProjectSearch(const QString& projectPath, QObject* parent, OtherTextMaker otherText)
    : QObject(parent)
    , m_projectPath(projectPath)
    , m_otherText(std::move(otherText))
    , m_index(std::make_unique<SearchIndex>(SearchIndex::cachePathFor(projectPath)))
{
}

ProjectSearch::~ProjectSearch()
{
    if (m_thread) {
        m_stop.storeRelaxed(1);
        m_thread->wait();
        delete m_thread;
    }
}

void ProjectSearch::refresh()
{
    if (m_thread) {
        m_again = true;
        return;
    }
    start();
}

void ProjectSearch::start()
{
    m_stop.storeRelaxed(0);
    m_done.storeRelaxed(0);
    const QString project = m_projectPath;
    const QString indexPath = m_index->path();
    const OtherTextMaker makeOtherText = m_otherText;
    m_thread = QThread::create([=, this] {
        QString failed;
        try {
            SearchIndex index(indexPath);
            const ProjectIndexer::OtherText otherText =
                makeOtherText ? makeOtherText() : ProjectIndexer::OtherText();
            ProjectIndexer::update(project, index, otherText, [this](int done, int total) {
                m_done.storeRelaxed(done);
                m_total.storeRelaxed(total);
                // Progress is told every 50 briefings and at the end, not per row.
                if (done % 50 == 0 || done == total)
                    QMetaObject::invokeMethod(
                        this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
                return m_stop.loadRelaxed() == 0;
            });
        } catch (const AppError& error) {
            failed = error.message();
        }
        QMetaObject::invokeMethod(
            this, [this, failed] { finishRun(failed); }, Qt::QueuedConnection);
    });
    m_thread->start(QThread::LowPriority);
}

void ProjectSearch::finishRun(const QString& failed)
{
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
    // Only a .doc needs a reader (and its worker).
    const ProjectIndexer::OtherText otherText =
        m_otherText && !DocxText::isZipPackage(document) ? m_otherText() : ProjectIndexer::OtherText();
    m_index->store(id, name, ProjectIndexer::textOf(document, otherText), DocumentFingerprint::of(document));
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
    m_index->rename(id, name);
}

void ProjectSearch::noteRemoved(const QList<qint64>& ids)
{
    for (const qint64 id : ids)
        m_index->remove(id);
}
