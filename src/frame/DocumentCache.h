#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>

class OfficeDocument;

// Documents kept loaded in the engine after they leave the frame, so that showing one
// again costs no load. Each is known by a key (whose document it is) and a hash of the
// bytes it was loaded from or last stored as: a document whose stored bytes changed
// since is never handed out. Beyond capacity, the documents used least recently are
// closed by trim: closing takes the engine a while, which the owner spends when it
// suits it. A kept document owns its file, which goes with it.
class DocumentCache {
public:
    explicit DocumentCache(int capacity);
    ~DocumentCache();
    DocumentCache(const DocumentCache&) = delete;
    DocumentCache& operator=(const DocumentCache&) = delete;

    int capacity() const { return m_capacity; }
    int size() const { return int(m_entries.size()); }

    // Keeps an unmodified document; one kept before under the same key is closed.
    // Nothing else is closed until trim.
    void put(const QString& key, const QByteArray& hash, std::unique_ptr<OfficeDocument> document);
    // Closes the documents used least recently beyond capacity + slack.
    void trim(int slack = 0);
    // Hands out the document kept under key when it holds these bytes; one of other
    // bytes is closed. Null when none fits.
    std::unique_ptr<OfficeDocument> take(const QString& key, const QByteArray& hash);
    bool contains(const QString& key, const QByteArray& hash) const;
    // The files the kept documents belong to.
    QStringList files() const;
    // Closes every kept document.
    void clear();

    // The hash the cache compares bytes by.
    static QByteArray hashOf(const QByteArray& bytes);

private:
    struct Entry {
        QString key;
        QByteArray hash;
        std::unique_ptr<OfficeDocument> document;
    };
    using Entries = std::list<Entry>; // most recently put first

    Entries::iterator find(const QString& key);
    static void close(Entry& entry);

    int m_capacity;
    Entries m_entries;
};
