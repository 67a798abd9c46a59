#pragma once

#include "search/ProjectIndexer.h"
#include "search/SearchIndex.h"

#include <QAtomicInt>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

// The search of one open project: the index in the user's cache folder, told by the
// project window of every briefing stored, renamed or deleted, and brought up to date
// in the background (a thread with its own connections, the project read-only) after
// opening and after bulk changes. Lives on the window's thread.
class ProjectSearch : public QObject {
    Q_OBJECT

public:
    // Opens (or creates) the project's index; throws AppError when the cache cannot be
    // written. Nothing runs until refresh().
    // otherText makes a reader of .doc text for one thread (each run and each store gets
    // its own: a reader may hold a worker process).
    using OtherTextMaker = std::function<ProjectIndexer::OtherText()>;
    explicit ProjectSearch(const QString& projectPath, QObject* parent = nullptr,
                           OtherTextMaker otherText = {});
    ~ProjectSearch() override;

    SearchIndex& index() { return *m_index; }

    // Starts a background run that brings the index up to date with the project; when one
    // is running, another follows it.
    void refresh();
    bool isIndexing() const { return m_thread != nullptr; }
    // Briefings looked at by the running (or last) run, and all it has to look at.
    int done() const { return m_done.loadRelaxed(); }
    int total() const { return m_total.loadRelaxed(); }

    // The window's own changes, in the index at once.
    void noteStored(qint64 id, const QString& name, const QByteArray& document);
    void noteStoredFile(qint64 id, const QString& name, const QString& file);
    void noteRenamed(qint64 id, const QString& name);
    void noteRemoved(const QList<qint64>& ids);

signals:
    void progress(int done, int total);
    // A background run ended; failed is empty when it went to the end.
    void indexed(const QString& failed);

private:
    void start();
    void finishRun(const QString& failed);

    QString m_projectPath;
    OtherTextMaker m_otherText;
    std::unique_ptr<SearchIndex> m_index;
    QThread* m_thread = nullptr;
    bool m_again = false;
    QAtomicInt m_stop;
    QAtomicInt m_done;
    QAtomicInt m_total;
};
