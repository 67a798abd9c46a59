/*
 * Keeps entries in a list with the most recently put one first. put replaces any entry of the same
 * key and inserts at the front; take removes the entry it finds, handing the document out or
 * closing it; trim closes entries from the back. Closing releases the document and then deletes
 * its file.
 */
#include "frame/DocumentCache.h"

#include "frame/OfficeDocument.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>

DocumentCache::DocumentCache(int capacity)
    : m_capacity(qMax(0, capacity))
{
}

DocumentCache::~DocumentCache()
{
    clear();
}

QByteArray DocumentCache::hashOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

DocumentCache::Entries::iterator DocumentCache::find(const QString& key)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry& entry) { return entry.key == key; });
}

void DocumentCache::close(Entry& entry)
{
    // The path is read first, as the document is gone after the reset; the file is deleted only
    // once the document has been released.
    const QString file = entry.document->path();
    entry.document.reset();
    QFile::remove(file);
}

void DocumentCache::put(const QString& key, const QByteArray& hash, std::unique_ptr<OfficeDocument> document)
{
    if (!document)
        return;
    // An entry under the same key is closed even when its hash matches.
    if (const auto old = find(key); old != m_entries.end()) {
        close(*old);
        m_entries.erase(old);
    }
    m_entries.push_front({key, hash, std::move(document)});
}

void DocumentCache::trim(int slack)
{
    // A negative slack counts as 0. Example: capacity 3 with slack 1 keeps four documents.
    while (int(m_entries.size()) > m_capacity + qMax(0, slack)) {
        close(m_entries.back());
        m_entries.pop_back();
    }
}

std::unique_ptr<OfficeDocument> DocumentCache::take(const QString& key, const QByteArray& hash)
{
    const auto entry = find(key);
    if (entry == m_entries.end())
        return nullptr;
    std::unique_ptr<OfficeDocument> document;
    // On a hash mismatch the document is closed and null is returned. The entry leaves the cache
    // either way, so a second take with the same key finds nothing.
    if (entry->hash == hash)
        document = std::move(entry->document);
    else
        close(*entry);
    m_entries.erase(entry);
    return document;
}

bool DocumentCache::contains(const QString& key, const QByteArray& hash) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.key == key && entry.hash == hash; });
}

QStringList DocumentCache::files() const
{
    QStringList files;
    // Every entry holds a document here: put refuses null, and each removal erases its entry right
    // after moving the document out or closing it.
    for (const Entry& entry : m_entries)
        files << entry.document->path();
    return files;
}

void DocumentCache::clear()
{
    for (Entry& entry : m_entries)
        close(entry);
    m_entries.clear();
}
