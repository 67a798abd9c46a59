#pragma once

#include "data/SqlStatement.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class ProjectLocation;

// What identifies the bytes of one stored document: an entry whose fingerprint differs
// from its record's is indexed again.
struct DocumentFingerprint {
    qint64 length = 0;
    QByteArray hash;
    static DocumentFingerprint of(const QByteArray& document);
    bool operator==(const DocumentFingerprint&) const = default;
};

// One briefing found: its record, its name and a line of text around the first hit.
// hitStart is -1 when only the name matched.
struct SearchHit {
    qint64 id = 0;
    QString name;
    QString snippet;
    int hitStart = -1;
    int hitLength = 0;
};

// The text index of one project's briefings, kept in a cache file of its own (SQLite
// FTS5 with the trigram tokenizer). Every object has its own connection and belongs to
// the thread that made it; several objects may share one file. Failures throw AppError.
class SearchIndex {
public:
    // The cache file for a project: the user's cache folder, keyed by the project's
    // key (a file's canonical path; a server project's host, port, database and ID).
    static QString cachePathFor(const ProjectLocation& project);
    static QString cachePathFor(const QString& projectPath);

    // Opens the file, creating it when missing; a file that is not an index is replaced.
    explicit SearchIndex(const QString& indexPath);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    const QString& path() const { return m_path; }

    // True when the entry exists and was made from bytes with this fingerprint.
    bool isCurrent(qint64 id, const DocumentFingerprint& fingerprint) const;
    // Replaces the entry of the record.
    void store(qint64 id, const QString& name, const QString& text, const DocumentFingerprint& fingerprint);
    void rename(qint64 id, const QString& name);
    void remove(qint64 id);
    QList<qint64> ids() const;
    int count() const;

    // Groups many stores in one transaction.
    void begin();
    void commit();

    // The briefings whose name or text holds every blank-separated word of query (Latin
    // letters in any case), in record order. Words of three or more characters go
    // through the trigram index, shorter ones through an index of characters and pairs.
    QList<SearchHit> search(const QString& query, int limit = 500) const;

private:
    void open();
    // Runs SQLite's own commands (pragmas, transactions) and the schema's statements.
    void exec(const QString& sql) const;
    // Runs one of Statements::Search, positioned before its first row.
    QSqlQuery run(const SqlStatement& statement) const;
    // Adds (or, with remove, takes out) the record's characters and pairs.
    void storePairs(qint64 id, const QString& name, const QString& text, bool remove);
    void atomically(const std::function<void()>& change);
    // The records whose entry in an index table matches the expression, in order.
    QList<qint64> matching(QLatin1StringView table, const QString& expression) const;
    // The name and text the entry holds.
    std::optional<std::pair<QString, QString>> stored(qint64 id) const;

    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
};
