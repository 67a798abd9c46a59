#include "search/SearchIndex.h"

#include "common/AppError.h"
#include "search/DocxText.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace {

QAtomicInt connectionCounter;

constexpr int snippetBefore = 16;
constexpr int snippetAfter = 40;

AppError failure(const QSqlError& error)
{
    return AppError(QStringLiteral("搜索索引出错：%1").arg(error.text()));
}

// Only Latin letters fold, as SQLite's lower() does: the scan and the index agree.
QString asciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return result;
}

QString quotedPhrase(const QString& word)
{
    QString escaped = word;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

DocumentFingerprint DocumentFingerprint::of(const QByteArray& document)
{
    return {document.size(), QCryptographicHash::hash(document, QCryptographicHash::Sha1)};
}

QString SearchIndex::cachePathFor(const QString& projectPath)
{
    const QFileInfo info(projectPath);
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/search");
    return folder + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".idx");
}

SearchIndex::SearchIndex(const QString& indexPath)
    : m_path(indexPath)
    , m_name(QStringLiteral("search-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
    QDir().mkpath(QFileInfo(indexPath).absolutePath());
    try {
        open();
    } catch (const AppError&) {
        // A cache that cannot be read is rebuilt, never repaired.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        QFile::remove(indexPath);
        QFile::remove(indexPath + QStringLiteral("-wal"));
        QFile::remove(indexPath + QStringLiteral("-shm"));
        open();
    }
}

SearchIndex::~SearchIndex()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void SearchIndex::open()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_db.open())
        throw failure(m_db.lastError());
    // A cache: WAL lets the dialog read while the background indexer writes.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entry (id INTEGER PRIMARY KEY, length INTEGER NOT NULL, "
                        "hash BLOB NOT NULL)"));
    exec(
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS body USING fts5(name, text, tokenize='trigram')"));
}

void SearchIndex::exec(const QString& sql) const
{
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        throw failure(query.lastError());
}

bool SearchIndex::isCurrent(qint64 id, const DocumentFingerprint& fingerprint) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT length, hash FROM entry WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec())
        throw failure(query.lastError());
    if (!query.next())
        return false;
    return query.value(0).toLongLong() == fingerprint.length &&
           query.value(1).toByteArray() == fingerprint.hash;
}

void SearchIndex::store(qint64 id, const QString& name, const QString& text,
                        const DocumentFingerprint& fingerprint)
{
    const bool own = m_db.transaction();
    try {
        remove(id);
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("INSERT INTO entry (id, length, hash) VALUES (?, ?, ?)"));
        query.addBindValue(id);
        query.addBindValue(fingerprint.length);
        query.addBindValue(fingerprint.hash);
        if (!query.exec())
            throw failure(query.lastError());
        query.prepare(QStringLiteral("INSERT INTO body (rowid, name, text) VALUES (?, ?, ?)"));
        query.addBindValue(id);
        query.addBindValue(name);
        query.addBindValue(text);
        if (!query.exec())
            throw failure(query.lastError());
    } catch (...) {
        if (own)
            m_db.rollback();
        throw;
    }
    if (own && !m_db.commit())
        throw failure(m_db.lastError());
}

void SearchIndex::storeDocument(qint64 id, const QString& name, const QByteArray& document)
{
    store(id, name, DocxText::extract(document).value_or(QString()), DocumentFingerprint::of(document));
}

void SearchIndex::rename(qint64 id, const QString& name)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE body SET name = ? WHERE rowid = ?"));
    query.addBindValue(name);
    query.addBindValue(id);
    if (!query.exec())
        throw failure(query.lastError());
}

void SearchIndex::remove(qint64 id)
{
    QSqlQuery query(m_db);
    for (const QString& sql : {QStringLiteral("DELETE FROM entry WHERE id = ?"),
                               QStringLiteral("DELETE FROM body WHERE rowid = ?")}) {
        query.prepare(sql);
        query.addBindValue(id);
        if (!query.exec())
            throw failure(query.lastError());
    }
}

QList<qint64> SearchIndex::ids() const
{
    QList<qint64> result;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT id FROM entry ORDER BY id")))
        throw failure(query.lastError());
    while (query.next())
        result << query.value(0).toLongLong();
    return result;
}

int SearchIndex::count() const
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM entry")) || !query.next())
        throw failure(query.lastError());
    return query.value(0).toInt();
}

void SearchIndex::begin()
{
    if (!m_db.transaction())
        throw failure(m_db.lastError());
}

void SearchIndex::commit()
{
    if (!m_db.commit())
        throw failure(m_db.lastError());
}

QList<SearchHit> SearchIndex::search(const QString& text, int limit) const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};

    QStringList longWords;
    QStringList shortWords;
    for (const QString& word : words)
        (word.size() >= 3 ? longWords : shortWords) << word;

    QStringList conditions;
    QVariantList values;
    if (!longWords.isEmpty()) {
        QStringList phrases;
        for (const QString& word : longWords)
            phrases << quotedPhrase(word);
        conditions << QStringLiteral("body MATCH ?");
        values << phrases.join(QStringLiteral(" AND "));
    }
    for (const QString& word : shortWords) {
        // Too short for trigrams: a plain scan of the stored text.
        conditions << QStringLiteral("(instr(lower(name), ?) > 0 OR instr(lower(text), ?) > 0)");
        values << asciiLower(word) << asciiLower(word);
    }

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT rowid, name, text FROM body WHERE %1 ORDER BY rowid LIMIT ?")
                      .arg(conditions.join(QStringLiteral(" AND "))));
    for (const QVariant& value : values)
        query.addBindValue(value);
    query.addBindValue(limit);
    if (!query.exec())
        throw failure(query.lastError());

    QList<SearchHit> hits;
    while (query.next()) {
        SearchHit hit;
        hit.id = query.value(0).toLongLong();
        hit.name = query.value(1).toString();
        const QString body = query.value(2).toString();
        const qsizetype at = body.indexOf(words.first(), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            const qsizetype from = qMax<qsizetype>(0, at - snippetBefore);
            const qsizetype to = qMin<qsizetype>(body.size(), at + words.first().size() + snippetAfter);
            hit.snippet = body.mid(from, to - from);
            hit.snippet.replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\t'), QLatin1Char(' '));
            hit.hitStart = int(at - from);
            hit.hitLength = int(words.first().size());
        }
        hits << hit;
    }
    return hits;
}
