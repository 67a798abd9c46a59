#pragma once

#include "render/WordFileCheck.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class WorkerChannel;

class AppError;
class DocumentCache;
class OfficeDocument;
class Recordset;
class RecoveryCopies;
class TFramerControl;

// The document on screen in a frame and the record it belongs to. A store saves the
// document to its file, posts the file into the record and only then counts it as
// stored: when any step fails, the document stays on screen, modified and tied to its
// record. While it has changes not yet stored, a recovery copy is kept.
//
// It may keep a few documents loaded after they leave the frame (keepLoaded), and load
// the ones likely to be asked for next while the window is idle, so that showing them
// costs no load. Only unmodified documents are kept; each is handed out again only
// while its record still holds the very bytes it was loaded from or stored as.
class ShownDocument : public QObject {
    Q_OBJECT

public:
    struct Record {
        QString table;
        qint64 id = 0;
        QString name;
    };
    // Puts the file into the record; throws when the record does not take it.
    using Post = std::function<void(const QString& file)>;

    // file: the temporary file the document lives in while it is shown.
    ShownDocument(TFramerControl& frame, QString file, QObject* parent = nullptr);
    ~ShownDocument() override;

    // The row version a record's document was read at (0: none), noted with its copies.
    using VersionOf = std::function<qint64(const Record& record)>;
    // Recovery copies are kept for documents of this database (its canonical path).
    void keepRecoveryCopies(const RecoveryCopies* copies, const QString& database, VersionOf versionOf = {});
    // Up to count documents stay loaded after they leave the frame; each loaded
    // document then has a file of its own beside the temporary file.
    void keepLoaded(int count);
    // The documents kept loaded and not shown.
    int keptCount() const;

    // A record whose document is likely to be asked for next; read positions a
    // recordset on it and returns it, or null when the record is gone.
    struct Likely {
        Record record;
        std::function<Recordset*()> read;
    };
    // Loads these documents, nearest first, one at a time once the window has been
    // idle for a moment (no key, click or wheel), so a load does not delay what the
    // user does. The next show or forget drops what is not loaded yet.
    void preloadWhenIdle(QList<Likely> likely);

    // Writes the current record's document to the temporary file and shows it, tied
    // to that record.
    void show(const Record& record, Recordset& records);
    // Ties the document the frame already shows from the temporary file to a record.
    void tie(const Record& record);
    const std::optional<Record>& record() const { return m_record; }
    bool shows(const QString& table, qint64 id) const;
    // The record was renamed: messages and the status line use the new name.
    void renamed(const QString& table, qint64 id, const QString& name);
    // The file the shown document lives in (the temporary file unless documents are
    // kept loaded).
    const QString& file() const { return m_shownFile; }
    // True while the document has changes that are not in its record yet.
    bool hasChanges() const;
    // A store of this document into its record happened since it was shown.
    bool wasStored() const { return m_stored; }
    // Stores when there are changes; throws, and lets nothing go, when it fails.
    void store(const Post& post);
    // Takes the document out of the frame without storing it; its recovery copy goes
    // too. It stays loaded when documents are kept and it has no changes.
    void forget();
    // Forgets the document and closes every document kept loaded; their files go too.
    void closeAll();
    // Writes a recovery copy now when there are changes (before a risky step).
    void keepRecoveryCopy();

signals:
    // The document gained changes or they were stored.
    void changesChanged(bool changes);
    // Another record's document is shown, or none.
    void recordChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    QString cacheKey(const Record& record) const;
    bool keepable() const;
    // A file that no loaded document of this object lives in.
    QString freeFile() const;
    // Writes the record's document to a file and returns the file and the bytes' hash.
    std::pair<QString, QByteArray> writeRecord(Recordset& records) const;
    void loadIntoFrame(const Record& record, const QString& file);
    void preloadNext();
    void preload(const Likely& likely);
    void discardRecoveryCopy();
    AppError naming(const AppError& error, const QString& file, const QString& name) const;
    // What the parsing worker tells of the file about to be shown.
    WordFileCheck::Result lookAt(const QString& path);

    TFramerControl& m_frame;
    QString m_file;
    QString m_shownFile;
    QByteArray m_shownHash; // of the bytes the shown document's record holds
    std::unique_ptr<DocumentCache> m_kept;
    QList<Likely> m_likely;
    QPointer<OfficeDocument> m_unpainted; // loaded ahead, its first screen not painted yet
    QTimer m_idle;
    QElapsedTimer m_sinceUserInput;
    std::optional<Record> m_record;
    const RecoveryCopies* m_copies = nullptr;
    std::unique_ptr<WorkerChannel> m_parser;
    QString m_database;
    VersionOf m_versionOf;
    QTimer m_poll;
    QElapsedTimer m_sinceCopy;
    QElapsedTimer m_sinceInput;
    bool m_inputSinceCopy = false; // typed into the document since the last copy
    bool m_changes = false;
    bool m_stored = false;
    bool m_copyFailed = false;
};
