#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

// What a package may hold before it is refused. Sizes count the bytes really inflated,
// never what the zip directory claims.
struct PackageLimits {
    qint64 maxEntries = 10000;
    qint64 maxEntryBytes = 256ll << 20;
    qint64 maxTotalBytes = 256ll << 20;
    // An XML part is parsed into a tree many times its size.
    qint64 maxXmlBytes = 64ll << 20;
    // Element nesting; real documents stay far below (a nested table costs three).
    int maxXmlDepth = 1000;
};

// An entry as an archive holds it: its compressed bytes and what they inflate to, so that
// an entry nobody changed is written out again without compressing it anew.
struct StoredEntry {
    QByteArray data;    // as stored: deflated or not compressed
    quint16 method = 0; // 0 stored, 8 deflated
    quint32 crc = 0;
};

// A zip archive read entry by entry within PackageLimits; the bytes it reads from must
// outlive it. Throws ComposeDeclined when the bytes are not a readable zip and
// DocumentRefused when a limit is exceeded (the total counts every entry read so far).
class ZipReader {
public:
    explicit ZipReader(const QByteArray& zip, const PackageLimits& limits = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    qint64 count() const { return m_count; }
    // The entry's name as UTF-8 turned into a QString; empty when unreadable.
    QString name(qint64 index) const;
    // Index of the entry; -1 when there is none.
    qint64 indexOf(const QString& name) const;
    QByteArray read(qint64 index);
    // The same, and the entry as stored when the directory agrees with what was really
    // inflated (method, size, CRC); otherwise stored->data stays null.
    QByteArray read(qint64 index, StoredEntry* stored);

private:
    StoredEntry storedForm(qint64 index, const QByteArray& inflated);

    struct Archive;
    std::unique_ptr<Archive> m_archive;
    PackageLimits m_limits;
    qint64 m_count = 0;
    qint64 m_total = 0;
};

// The parts of a zip archive (an Office Open XML package) in memory, in archive order.
// Reading goes through libzip; the archive is written here, entries that were read and
// never changed copied as they were stored (checked when read), the others deflated.
// Every failure throws ComposeDeclined, a package beyond the limits DocumentRefused.
class ZipPackage {
public:
    ZipPackage() = default;
    // Reads every entry of the archive. Throws when the bytes are not a readable zip.
    static ZipPackage read(const QByteArray& zip, const PackageLimits& limits = {});

    bool contains(const QString& name) const { return m_index.contains(name); }
    // The entry's bytes; null when there is none.
    QByteArray entry(const QString& name) const;
    // Replaces the entry or adds it at the end. Bytes equal to the entry's keep it as
    // it was stored.
    void setEntry(const QString& name, const QByteArray& bytes);
    // Adds (or replaces) the entry with another package's entry, as that one is stored.
    void copyEntry(const ZipPackage& from, const QString& fromName, const QString& name);
    // True when the entry will be written as it was read, without compressing it.
    bool isStored(const QString& name) const;
    QList<QString> names() const;

    // The archive, in order: unchanged entries as they were stored, the others deflated. A package beyond the
    // limits (one this reader would refuse) throws DocumentRefused.
    QByteArray write(const PackageLimits& limits = {}) const;

private:
    struct Entry {
        QString name;
        QByteArray bytes;
        StoredEntry stored; // data null when the entry must be compressed
    };
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index;
};
