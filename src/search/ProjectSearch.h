#pragma once

#include "search/BackgroundTexts.h"
#include "search/ProjectIndexer.h"
#include "search/SearchIndex.h"

#include <QAtomicInt>
#include <QHash>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

class Connection;
class ProjectLocation;

// The search of one open project: the index in the user's cache folder, told by the
// project window of every briefing stored, renamed or deleted, and brought up to date
// in the background (a thread with its own connections, the project read-only) after
// opening and after bulk changes. A project on a server is read the same way, its own
// rows only, through a connection with the project's address and login. Lives on the
// window's thread.
class ProjectSearch : public QObject {
    Q_OBJECT

public:
    // Opens (or creates) the project's index; throws AppError when the cache cannot be
    // written. Nothing runs until refresh().
    // makeReader makes a reader of texts for one thread (each run and the stores get their
    // own: a reader holds worker processes); without it, DocumentTextReader.
    using TextReaderMaker = std::function<ProjectIndexer::TextReader()>;
    explicit ProjectSearch(const QString& projectPath, QObject* parent = nullptr,
                           TextReaderMaker makeReader = {});
    // The project at location, open through project: background runs connect as it
    // does. project must outlive this.
    ProjectSearch(const Connection& project, const ProjectLocation& location, QObject* parent = nullptr,
                  TextReaderMaker makeReader = {});
    ~ProjectSearch() override;

    SearchIndex& index() { return *m_index; }

    // Starts a background run that brings the index up to date with the project; when one
    // is running, another follows it.
    void refresh();
    bool isIndexing() const { return m_thread != nullptr; }
    // Briefings looked at by the running (or last) run, and all it has to look at.
    int done() const { return m_done.loadRelaxed(); }
    int total() const { return m_total.loadRelaxed(); }

    // Briefings of the last run whose text could not be read.
    int unreadable() const { return m_unreadable.loadRelaxed(); }

    // The window's own changes. A stored document's text is read in the background
    // (a worker reads it) and is in the index moments later; renames and deletions at
    // once.
    void noteStored(qint64 id, const QString& name, const QByteArray& document);
    void noteStoredFile(qint64 id, const QString& name, const QString& file);
    void noteRenamed(qint64 id, const QString& name);
    void noteRemoved(const QList<qint64>& ids);
    // Whether stored documents are still being read.
    bool isStoring() const;
    // Waits, with events flowing, until the stored documents noted so far are in the
    // index or milliseconds have passed (a search right after Ctrl+S finds the new
    // text). Returns whether they are in.
    bool waitForStores(int milliseconds);

signals:
    void progress(int done, int total);
    // The stored documents noted so far are in the index.
    void stored();
    // A background run ended; failed is empty when it went to the end.
    void indexed(const QString& failed);

private:
    void start();
    void finishRun(const QString& failed);
    void storeText(qint64 token, const QString& text);

    // A stored document whose text is being read, by the token its reading goes by.
    struct PendingStore {
        qint64 id = 0;
        QString name;
        DocumentFingerprint fingerprint;
    };

    QString m_projectPath;
    const Connection* m_project = nullptr; // null: the file at m_projectPath
    qint64 m_serverProjectId = 0;
    TextReaderMaker m_makeReader;
    std::unique_ptr<SearchIndex> m_index;
    QThread* m_thread = nullptr;
    bool m_again = false;
    QAtomicInt m_stop;
    QAtomicInt m_done;
    QAtomicInt m_total;
    QAtomicInt m_unreadable;
    QHash<qint64, PendingStore> m_pending; // by token
    QHash<qint64, qint64> m_latest;        // briefing id → token of its newest store
    qint64 m_nextToken = 1;
    BackgroundTexts* m_texts = nullptr;
};
