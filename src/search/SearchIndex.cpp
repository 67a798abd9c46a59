#include "search/SearchIndex.h"

#include "common/AppError.h"
#include "data/ProjectLocation.h"
#include "data/Statements.h"
#include "search/SearchWords.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

QAtomicInt connectionCounter;

// Bumped whenever the tables (schema/search.sql) change: a cache of another version is rebuilt.
constexpr int schemaVersion = 2;

constexpr int snippetBefore = 16;
constexpr int snippetAfter = 40;

AppError failure(const QSqlError&)
{
    // SQLite's text is English; the cache is rebuilt from the project when it fails.
    return AppError(QStringLiteral("搜索索引文件无法读写。"));
}

QString asciiLower(const QString& text)
{
    return SearchWords::fold(text);
}

QByteArray asciiLowerBytes(QByteArray bytes)
{
    // UTF-8 sequences never hold ASCII bytes: folding bytes folds the letters only.
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return bytes;
}

QString quotedPhrase(const QString& word)
{
    QString escaped = word;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The token of one character or of two neighbouring ones in the pairs table: their code
// points in hexadecimal, an x between.
void appendPairToken(QByteArray& out, char32_t first, char32_t second)
{
    char buffer[24];
    int n = 0;
    const auto hex = [&](char32_t value) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value);
        while (count)
            buffer[n++] = digits[--count];
    };
    hex(first);
    if (second) {
        buffer[n++] = 'x';
        hex(second);
    }
    out.append(buffer, n);
}

QString pairToken(char32_t first, char32_t second = 0)
{
    QByteArray token;
    appendPairToken(token, first, second);
    return QString::fromLatin1(token);
}

// Every character and every pair of neighbouring characters of the name and the text,
// Latin letters folded: the exact index for words of one or two characters.
QString pairTokens(const QString& name, const QString& text)
{
    // A character and its follower (0 for the character alone) in one number, so that
    // sorting drops repeats cheaply.
    std::vector<quint64> keys;
    keys.reserve(size_t(name.size() + text.size()) * 2);
    for (const QString* part : {&name, &text}) {
        const QList<uint> characters = asciiLower(*part).toUcs4();
        for (qsizetype i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i];
            if (c == 0 || QChar::isSpace(c))
                continue;
            keys.push_back(quint64(c) << 32);
            if (i + 1 < characters.size() && characters[i + 1] != 0 && !QChar::isSpace(characters[i + 1]))
                keys.push_back(quint64(c) << 32 | characters[i + 1]);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QByteArray tokens;
    tokens.reserve(qsizetype(keys.size()) * 10);
    for (const quint64 key : keys) {
        if (!tokens.isEmpty())
            tokens += ' ';
        appendPairToken(tokens, char32_t(key >> 32), char32_t(key & 0xffffffffu));
    }
    return QString::fromLatin1(tokens);
}

} // namespace

DocumentFingerprint DocumentFingerprint::of(const QByteArray& document)
{
    return {document.size(), QCryptographicHash::hash(document, QCryptographicHash::Sha1)};
}

QString SearchIndex::cachePathFor(const QString& projectPath)
{
    return cachePathFor(ProjectLocation::ofFile(projectPath));
}

QString SearchIndex::cachePathFor(const ProjectLocation& location)
{
    const QString project = location.key();
    const QByteArray key = QCryptographicHash::hash(project.toUtf8(), QCryptographicHash::Sha1).toHex();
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
    const auto version = [this] {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            throw failure(query.lastError());
        return query.value(0).toInt();
    };
    // A current index is opened without taking the write lock a running indexer holds.
    if (version() == schemaVersion)
        return;
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (version() != schemaVersion) {
            QSqlQuery objects = run(Statements::Search::objectCount());
            if (!objects.next())
                throw failure(objects.lastError());
            if (objects.value(0).toInt() != 0)
                throw AppError(QStringLiteral("搜索索引的版本不同。"));
            objects.finish();
            for (const QString& statement : Statements::Search::schema())
                exec(statement);
            exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        }
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

QSqlQuery SearchIndex::run(const SqlStatement& statement) const
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(statement.text))
        throw failure(query.lastError());
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
    if (!query.exec())
        throw failure(query.lastError());
    return query;
}

void SearchIndex::exec(const QString& sql) const
{
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        throw failure(query.lastError());
}

bool SearchIndex::isCurrent(qint64 id, const DocumentFingerprint& fingerprint) const
{
    QSqlQuery query = run(Statements::Search::entryFingerprint(id));
    if (!query.next())
        return false;
    return query.value(0).toLongLong() == fingerprint.length &&
           query.value(1).toByteArray() == fingerprint.hash;
}

void SearchIndex::store(qint64 id, const QString& name, const QString& text,
                        const DocumentFingerprint& fingerprint)
{
    atomically([&] {
        remove(id);
        run(Statements::Search::insertEntry(id, fingerprint.length, fingerprint.hash));
        run(Statements::Search::insertBody(id, name, text));
        storePairs(id, name, text, false);
    });
}

// One change all or nothing; inside a transaction already open (an indexing batch)
// it is part of that one.
void SearchIndex::atomically(const std::function<void()>& change)
{
    const bool own = m_db.transaction();
    try {
        change();
    } catch (...) {
        if (own)
            m_db.rollback();
        throw;
    }
    if (own && !m_db.commit())
        throw failure(m_db.lastError());
}

void SearchIndex::storePairs(qint64 id, const QString& name, const QString& text, bool remove)
{
    // The pairs table keeps no text: a row is taken out with the tokens it went in with.
    run(Statements::Search::storePairs(id, pairTokens(name, text), remove));
}

std::optional<std::pair<QString, QString>> SearchIndex::stored(qint64 id) const
{
    QSqlQuery query = run(Statements::Search::storedText(id));
    if (!query.next())
        return std::nullopt;
    return std::pair(query.value(0).toString(), query.value(1).toString());
}

void SearchIndex::rename(qint64 id, const QString& name)
{
    atomically([&] {
        if (const auto old = stored(id)) {
            storePairs(id, old->first, old->second, true);
            run(Statements::Search::rename(id, name));
            storePairs(id, name, old->second, false);
        }
    });
}

void SearchIndex::remove(qint64 id)
{
    atomically([&] {
        if (const auto old = stored(id))
            storePairs(id, old->first, old->second, true);
        run(Statements::Search::removeEntry(id));
        run(Statements::Search::removeBody(id));
    });
}

QList<qint64> SearchIndex::ids() const
{
    QList<qint64> result;
    QSqlQuery query = run(Statements::Search::entryIds());
    while (query.next())
        result << query.value(0).toLongLong();
    return result;
}

int SearchIndex::count() const
{
    QSqlQuery query = run(Statements::Search::entryCount());
    if (!query.next())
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

QList<qint64> SearchIndex::matching(QLatin1StringView table, const QString& expression) const
{
    QSqlQuery query = run(Statements::Search::matching(table, expression));
    QList<qint64> ids;
    while (query.next())
        ids << query.value(0).toLongLong();
    return ids;
}

QList<SearchHit> SearchIndex::search(const QString& text, int limit) const
{
    const QStringList words = SearchWords::split(text);
    if (words.isEmpty())
        return {};

    QStringList trigrams;
    QStringList pairs;
    QStringList checked;
    for (const QString& word : words) {
        const QString lower = asciiLower(word);
        const QList<uint> characters = lower.toUcs4();
        if (characters.size() >= 3) {
            for (qsizetype i = 0; i + 3 <= characters.size(); ++i)
                trigrams << quotedPhrase(
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + i, 3));
            // Trigrams carry no positions: the word itself is checked in each candidate.
            checked << lower;
        } else {
            pairs << pairToken(characters[0], characters.size() > 1 ? characters[1] : 0);
        }
    }

    // Candidates from the indexes only (no text read), in record order.
    std::optional<QList<qint64>> candidates;
    const auto narrow = [&](const QList<qint64>& ids) {
        if (!candidates) {
            candidates = ids;
            return;
        }
        QList<qint64> both;
        std::set_intersection(candidates->cbegin(), candidates->cend(), ids.cbegin(), ids.cend(),
                              std::back_inserter(both));
        candidates = both;
    };
    if (!pairs.isEmpty())
        narrow(matching(QLatin1StringView("pairs"), pairs.join(QStringLiteral(" AND "))));
    if (!trigrams.isEmpty() && (!candidates || !candidates->isEmpty()))
        narrow(matching(QLatin1StringView("body"), trigrams.join(QStringLiteral(" AND "))));

    QList<QByteArray> checkedBytes;
    for (const QString& word : checked)
        checkedBytes << word.toUtf8();
    const QByteArray firstBytes = asciiLower(words.first()).toUtf8();
    QList<SearchHit> hits;
    QSqlQuery read(m_db);
    read.setForwardOnly(true);
    // The text as UTF-8 bytes: checked as bytes (ASCII letters fold the same there) and
    // decoded only for a hit, far cheaper than SQLite's own conversion for every row.
    // Prepared once; each candidate binds its own ID.
    const SqlStatement textBytes = Statements::Search::textBytes(0);
    if (!read.prepare(textBytes.text))
        throw failure(read.lastError());
    for (const qint64 id : *candidates) {
        if (hits.size() >= limit)
            break;
        read.bindValue(0, id);
        if (!read.exec())
            throw failure(read.lastError());
        if (!read.next())
            continue;
        SearchHit hit;
        hit.id = id;
        hit.name = read.value(0).toString();
        const QByteArray bytes = read.value(1).toByteArray();
        read.finish();
        const QByteArray lowerBytes = asciiLowerBytes(bytes);
        if (!checkedBytes.isEmpty()) {
            const QByteArray lowerName = asciiLower(hit.name).toUtf8();
            const bool all =
                std::all_of(checkedBytes.cbegin(), checkedBytes.cend(), [&](const QByteArray& word) {
                    return lowerName.contains(word) || lowerBytes.contains(word);
                });
            if (!all)
                continue;
        }
        // The snippet is cut from the bytes (a valid UTF-8 word only matches whole
        // characters), so only its few characters are decoded.
        const qsizetype at = lowerBytes.indexOf(firstBytes);
        if (at >= 0) {
            const auto continuation = [&](qsizetype i) { return (bytes.at(i) & 0xC0) == 0x80; };
            qsizetype from = at;
            for (int n = 0; from > 0 && n < snippetBefore; ++n) {
                do
                    --from;
                while (from > 0 && continuation(from));
            }
            const qsizetype end = at + firstBytes.size();
            qsizetype to = end;
            for (int n = 0; to < bytes.size() && n < snippetAfter; ++n) {
                do
                    ++to;
                while (to < bytes.size() && continuation(to));
            }
            const QString before = QString::fromUtf8(bytes.constData() + from, at - from);
            const QString word = QString::fromUtf8(bytes.constData() + at, end - at);
            hit.snippet = before + word + QString::fromUtf8(bytes.constData() + end, to - end);
            hit.snippet.replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\t'), QLatin1Char(' '));
            hit.hitStart = int(before.size());
            hit.hitLength = int(word.size());
        }
        hits << hit;
    }
    return hits;
}
