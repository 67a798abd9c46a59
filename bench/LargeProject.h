/*
 * Fills a project database with a tree of briefing records through one prepared insert. Each
 * folder row has Pid 0, Tid 0 and no OLE bytes. Its new id becomes the Pid of the briefing rows
 * under it, which have Tid 1. largeProjectRecords counts both kinds: 100 × (100 + 1) = 10,100
 * rows.
 */
#pragma once

#include "data/Connection.h"

#include <QSqlQuery>
#include <functional>

constexpr int largeProjectFolders = 100;
constexpr int largeProjectBriefingsPerFolder = 100;
constexpr int largeProjectRecords = largeProjectFolders * (largeProjectBriefingsPerFolder + 1);

// Fills a project file with folders of briefings (100 of 100 unless told), in one
// transaction; document(n) gives the bytes of the n-th briefing.
inline void fillLargeProject(const QString& path, const std::function<QByteArray(int)>& document,
                             int folders = largeProjectFolders,
                             int perFolder = largeProjectBriefingsPerFolder)
{
    Connection connection(path);
    QSqlDatabase db = connection.database();
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?)"));
    for (int f = 0; f < folders; ++f) {
        insert.addBindValue(0);
        insert.addBindValue(QStringLiteral("分部工程 %1").arg(f + 1));
        insert.addBindValue(0);
        insert.addBindValue(QByteArray());
        insert.exec();
        const qint64 folder = insert.lastInsertId().toLongLong();
        for (int b = 0; b < perFolder; ++b) {
            insert.addBindValue(folder);
            insert.addBindValue(QStringLiteral("施工技术交底 %1-%2").arg(f + 1).arg(b + 1));
            insert.addBindValue(1);
            // Briefings are numbered from 0 across all folders: folder index 2, briefing index 5,
            // with 100 per folder, asks for document(205).
            insert.addBindValue(document(f * perFolder + b));
            insert.exec();
        }
    }
    db.commit();
}
