#pragma once

#include "render/WordFileCheck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class WorkerChannel;

class AppError;
class Recordset;
class RecoveryCopies;
class TFramerControl;

// The document on screen in a frame and the record it belongs to. A store saves the
// document to its file, posts the file into the record and only then counts it as
// stored: when any step fails, the document stays on screen, modified and tied to its
// record. While it has changes not yet stored, a recovery copy is kept.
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

    // Recovery copies are kept for documents of this database (its canonical path).
    void keepRecoveryCopies(const RecoveryCopies* copies, const QString& database);

    // Writes the current record's document to the temporary file and shows it, tied
    // to that record.
    void show(const Record& record, Recordset& records);
    // Ties the document the frame already shows from the temporary file to a record.
    void tie(const Record& record);
    const std::optional<Record>& record() const { return m_record; }
    bool shows(const QString& table, qint64 id) const;
    // The record was renamed: messages and the status line use the new name.
    void renamed(const QString& table, qint64 id, const QString& name);
    const QString& file() const { return m_file; }
    // True while the document has changes that are not in its record yet.
    bool hasChanges() const;
    // Stores when there are changes; throws, and lets nothing go, when it fails.
    void store(const Post& post);
    // Closes the document without storing it; its recovery copy goes too.
    void forget();
    // Writes a recovery copy now when there are changes (before a risky step).
    void keepRecoveryCopy();

signals:
    // The document gained changes or they were stored.
    void changesChanged(bool changes);
    // Another record's document is shown, or none.
    void recordChanged();

private:
    void poll();
    void discardRecoveryCopy();
    AppError naming(const AppError& error, const QString& name) const;
    // What the parsing worker tells of the file about to be shown.
    WordFileCheck::Result lookAt();

    TFramerControl& m_frame;
    QString m_file;
    std::optional<Record> m_record;
    const RecoveryCopies* m_copies = nullptr;
    std::unique_ptr<WorkerChannel> m_parser;
    QString m_database;
    QTimer m_poll;
    QElapsedTimer m_sinceCopy;
    QElapsedTimer m_sinceInput;
    bool m_inputSinceCopy = false; // typed into the document since the last copy
    bool m_changes = false;
    bool m_copyFailed = false;
};
