#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The parts of a zip archive (an Office Open XML package) in memory, in archive order.
// Reading and writing go through libzip; every failure throws ComposeDeclined.
class ZipPackage {
public:
    ZipPackage() = default;
    // Reads every entry of the archive. Throws when the bytes are not a readable zip.
    static ZipPackage read(const QByteArray& zip);

    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // The entry's bytes; null when there is none.
    QByteArray entry(const QString& name) const;
    // Replaces the entry or adds it at the end.
    void setEntry(const QString& name, const QByteArray& bytes);
    QList<QString> names() const;

    // The archive with every entry deflated, in order.
    QByteArray write() const;

private:
    int indexOf(const QString& name) const;

    struct Entry {
        QString name;
        QByteArray bytes;
    };
    QList<Entry> m_entries;
};
