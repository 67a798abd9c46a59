/*
 * Copies a project between a local SQLite project file and the server's shared project tables,
 * lists the server's projects, and checks the login's write privilege. Both directions first read
 * every index row (ID, Pid, Name, Tid) and every overview row into memory. They then copy row by
 * row, fetching each document separately and calling the progress callback after each row; a
 * cancel there throws. The receiving side works inside one Transaction that commits only after the
 * last row. A download also builds a ".part" file that is moved over the target only after that
 * commit.
 */
#include "data/ServerProjects.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/ProjectSchema.h"
#include "data/Statements.h"
#include "data/Transaction.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// One index row without its document; Name and Tid stay QVariants so that a NULL is bound back as
// a NULL.
struct IndexRow {
    qint64 id = 0;
    qint64 pid = 0;
    QVariant name;
    QVariant tid;
};

// Every statement in this file goes through here, so a failed exec always becomes a thrown
// databaseFailure carrying the given message and the driver's error, and callers never check
// results.
void run(QSqlQuery& query, const SqlStatement& statement, const QString& what)
{
    prepareStatement(query, statement);
    if (!query.exec())
        throw databaseFailure(what, query.lastError());
}

// Reads all rows before any writing starts, so the progress total is known in advance; the columns
// are taken by position, in the order the index statements select them.
QList<IndexRow> readIndex(Connection& from, const SqlStatement& statement)
{
    QSqlQuery query(from.database());
    query.setForwardOnly(true);
    run(query, statement, QStringLiteral("无法读取工程目录。"));
    QList<IndexRow> rows;
    while (query.next())
        rows.append(
            {query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2), query.value(3)});
    return rows;
}

// The three columns are kept as raw variants in select order (Name, Sign, Value) so they can be
// passed straight back to the insert statements.
QList<QVariantList> readOverview(Connection& from, const SqlStatement& statement)
{
    QSqlQuery query(from.database());
    query.setForwardOnly(true);
    run(query, statement, QStringLiteral("无法读取工程概况。"));
    QList<QVariantList> rows;
    while (query.next())
        rows.append({query.value(0), query.value(1), query.value(2)});
    return rows;
}

// A document as the other side stores it: an empty field stays NULL, typed as bytes.
QVariant readDocument(Connection& from, qint64 id)
{
    QSqlQuery query(from.database());
    query.setForwardOnly(true);
    run(query, Statements::ServerProject::document(id), QStringLiteral("无法读取工程中的交底文档。"));
    // A missing row gives a null QVariant, which is then handled the same way as a NULL column.
    const QVariant document = query.next() ? query.value(0) : QVariant();
    return document.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : document;
}

// Because the throw happens inside the copy, before commit, a cancel at row 5 of 46 commits none
// of the 5.
void step(const ServerProjects::Progress& progress, int done, int total)
{
    if (progress && !progress(done, total))
        throw AppError(QStringLiteral("已取消，没有复制任何内容。"));
}

// Statements run in schema order and stop at the first failure; within upload they share its
// transaction, so new tables are committed only together with the project.
void createTables(QSqlDatabase& db)
{
    QSqlQuery query(db);
    for (const QString& statement : ProjectSchema::serverStatements()) {
        if (!query.exec(statement))
            throw databaseFailure(
                QStringLiteral("无法在服务器上建立工程的数据表（需要在该数据库中建表的权限）。"),
                query.lastError());
    }
}

} // namespace

ServerProjects::ServerProjects(Connection& server)
    : m_server(server)
{
}

qint64 ServerProjects::upload(Connection& file, const QString& name, const QString& createdBy,
                              const Progress& progress)
{
    // A blank name is rejected before the server is touched.
    if (name.trimmed().isEmpty())
        throw AppError(QStringLiteral("请为服务器上的工程起一个名称。"));
    qint64 projectId = 0;
    sayingLostServer(
        QStringLiteral("与服务器的连接已断开，工程没有上传，服务器上没有留下它的任何内容。请检查网络和服务器"
                       "后重新上传。"),
        [&] {
            // Both lists come from the local file in ID order; with 40 index rows and 6 overview
            // rows, total is 46 and done runs from 1 to 46.
            const QList<IndexRow> index = readIndex(file, Statements::ServerProject::fileIndexRows());
            const QList<QVariantList> overview =
                readOverview(file, Statements::ServerProject::fileOverviewRows());
            const int total = int(index.size() + overview.size());
            QSqlDatabase db = m_server.database();
            // Checked before the transaction opens, so tables are created only when the server
            // lacks them.
            const bool present = ProjectSchema::isPresentOnServer(db);
            Transaction transaction(db);
            if (!present)
                createTables(db);
            QSqlQuery query(db);
            // A createdBy of only spaces counts as empty, so the server login's user name is
            // recorded instead.
            const QString maker =
                createdBy.trimmed().isEmpty() ? m_server.server().user : createdBy.trimmed();
            run(query, Statements::ServerProject::insertProject(name.trimmed(), maker),
                QStringLiteral("无法在服务器上建立工程“%1”。").arg(name));
            // RETURNING ID yields a single row; next() moves onto it before the value is read.
            query.next();
            projectId = query.value(0).toLongLong();
            // The server numbers the rows; a parent keeps its children under its new number.
            QHash<qint64, qint64> newId;
            // All new numbers are drawn before any insert, so a row whose parent comes later in ID
            // order still finds the parent's new ID. Both lists are ascending, e.g. old IDs 3, 7
            // and 9 might become 101, 102 and 103.
            run(query, Statements::ServerProject::newIndexIds(int(index.size())),
                QStringLiteral("无法为工程目录编号。"));
            for (const IndexRow& row : index) {
                query.next();
                newId.insert(row.id, query.value(0).toLongLong());
            }
            int done = 0;
            for (const IndexRow& row : index) {
                const QVariant document = readDocument(file, row.id);
                // A Pid that matches no row in the file, such as 0 for a top-level row, becomes 0.
                run(query,
                    Statements::ServerProject::insertIndexRow({newId.value(row.id), projectId,
                                                               newId.value(row.pid, 0), row.name, row.tid,
                                                               document}),
                    QStringLiteral("无法上传“%1”。").arg(row.name.toString()));
                step(progress, ++done, total);
            }
            for (const QVariantList& entry : overview) {
                // The new project's ID is put first to match the insert's column order (ProjectId,
                // Name, Sign, Value).
                run(query, Statements::ServerProject::insertOverviewRow(QVariantList{projectId} + entry),
                    QStringLiteral("无法上传工程概况“%1”。").arg(entry.value(0).toString()));
                step(progress, ++done, total);
            }
            // Only reached after every row and every progress call succeeded.
            transaction.commit();
        });
    return projectId;
}

QList<ServerProjects::Entry> ServerProjects::list()
{
    QSqlDatabase db = m_server.database();
    // With no project tables there is nothing to query, so an empty list is returned rather than a
    // query error.
    if (!ProjectSchema::isPresentOnServer(db))
        return {};
    QSqlQuery query(db);
    query.setForwardOnly(true);
    run(query, Statements::ServerProject::list(), QStringLiteral("无法读取服务器上的工程列表。"));
    QList<Entry> entries;
    while (query.next()) {
        Entry entry;
        entry.id = query.value(0).toLongLong();
        entry.name = query.value(1).toString();
        entry.createdBy = query.value(2).toString();
        entry.createdAt = query.value(3).toDateTime();
        entry.changedAt = query.value(4).toDateTime();
        // The sixth column is the newline-joined names of users holding the project open; NULL
        // reads as empty, leaving openBy empty.
        const QString open = query.value(5).toString();
        if (!open.isEmpty())
            entry.openBy = open.split(u'\n');
        entries.append(entry);
    }
    return entries;
}

void ServerProjects::download(qint64 projectId, const QString& path, const Progress& progress)
{
    sayingLostServer(
        QStringLiteral("与服务器的连接已断开，工程没有下载，本机的文件保持原样。请检查网络和服务器后重试。"),
        [&] {
            // The copy is built beside the target and moved over it only at the end, so a failure
            // leaves the file at path as it was.
            const QString partial = path + QStringLiteral(".part");
            // Clears a partial file left by an earlier failed download.
            QFile::remove(partial);
            {
                // An empty file for SQLite to fill: Connection never creates one.
                QFile create(partial);
                if (!create.open(QIODevice::WriteOnly))
                    throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(path, create.errorString()));
            }
            Connection file(partial);
            try {
                QSqlQuery named(m_server.database());
                run(named, Statements::ServerProject::name(projectId),
                    QStringLiteral("无法读取服务器上的工程。"));
                // A project that is gone stops the download before anything is written.
                if (!named.next())
                    throw AppError(QStringLiteral("服务器上已没有这个工程（可能已被删除）。"));
                const QList<IndexRow> index =
                    readIndex(m_server, Statements::ServerProject::indexRows(projectId));
                const QList<QVariantList> overview =
                    readOverview(m_server, Statements::ServerProject::overviewRows(projectId));
                const int total = int(index.size() + overview.size());
                QSqlDatabase db = file.database();
                Transaction transaction(db);
                QSqlQuery query(db);
                // The file's tables are created inside the same transaction as its rows.
                for (const QString& statement : ProjectSchema::fileStatements()) {
                    if (!query.exec(statement))
                        throw databaseFailure(QStringLiteral("无法建立工程文件。"), query.lastError());
                }
                int done = 0;
                for (const IndexRow& row : index) {
                    // Server IDs and Pids are kept as they are, so the tree structure carries over
                    // unchanged; each document is read from the server just before its row is
                    // written.
                    run(query,
                        Statements::ServerProject::fileInsertIndexRow(
                            {row.id, row.pid, row.name, row.tid, readDocument(m_server, row.id)}),
                        QStringLiteral("无法写入“%1”。").arg(row.name.toString()));
                    step(progress, ++done, total);
                }
                for (const QVariantList& entry : overview) {
                    run(query, Statements::ServerProject::fileInsertOverviewRow(entry),
                        QStringLiteral("无法写入工程概况。"));
                    step(progress, ++done, total);
                }
                transaction.commit();
            } catch (...) {
                file.close();
                QFile::remove(partial);
                throw;
            }
            // Closed first, so the file is no longer open when it is moved over the target.
            file.close();
            VerifiedFile::moveOver(partial, path);
        });
}

bool ServerProjects::mayWrite()
{
    QSqlQuery query(m_server.database());
    run(query, Statements::ServerProject::mayWrite(), QStringLiteral("无法读取服务器上的权限。"));
    // No row, or a false privilege, both give false.
    return query.next() && query.value(0).toBool();
}
