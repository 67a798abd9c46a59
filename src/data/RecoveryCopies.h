#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// Copies of documents with changes not yet stored, kept outside the project file so that
// a crash or a kill loses nothing typed. A copy is keyed by the database it belongs to
// (a project file or the library), the table and the record; a clean store or close
// removes it, and the next open of that database offers what is left.
class RecoveryCopies {
public:
    struct Copy {
        QString database; // canonical path of the project file or library
        QString table;
        qint64 id = 0;
        QString name; // the record's name when the copy was made
        QDateTime saved;
        QString file; // the document
        // The record's row version the changes were made on (a server's); 0 when unknown.
        qint64 version = 0;
    };

    // folder: where copies live; the user's data folder when empty.
    explicit RecoveryCopies(QString folder = {});

    static QString defaultFolder();

    // Writes a copy through write(path) (which must write the whole document to path),
    // replacing an older copy of the same record only when the new one is complete.
    void save(const QString& database, const QString& table, qint64 id, const QString& name,
              const std::function<void(const QString&)>& write, qint64 version = 0) const;
    void discard(const QString& database, const QString& table, qint64 id) const;
    void discard(const Copy& copy) const;
    // Copies left for the database by processes that are no longer running, oldest first.
    QList<Copy> leftFor(const QString& database) const;

private:
    QString baseName(const QString& database, const QString& table, qint64 id) const;

    QString m_folder;
};
