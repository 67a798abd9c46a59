/*
 * Copies the library's two tables between a SQLite file and a PostgreSQL server through two
 * Connections. copyRows does the row work in both directions: it lists every row first, then reads
 * and inserts each document on its own, reporting progress. copyToServer wraps it with table
 * creation and ID renumbering in one server transaction; copyToFile builds a fresh file beside the
 * target and moves it over the target only when complete. upload and download add the
 * lost-connection message.
 */
#include "data/LibraryTransfer.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/LibrarySchema.h"
#include "data/Statements.h"
#include "data/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <iterator>

namespace {

// The order of copying, of counting and of the emptiness check: Styles first, then Materials.
const QLatin1StringView tables[] = {TableName::Styles, TableName::Materials};

struct Row {
    QVariant id, pid, name, tid;
};

void run(QSqlQuery& query, const SqlStatement& statement, const QString& what)
{
    prepareStatement(query, statement);
    if (!query.exec())
        throw databaseFailure(what, query.lastError());
}

QList<Row> readRows(Connection& from, QLatin1StringView table)
{
    QSqlQuery query(from.database());
    // The rows are walked once; the list holds no documents, which readDocument fetches one row at
    // a time.
    query.setForwardOnly(true);
    run(query, Statements::libraryRows(table), QStringLiteral("无法读取素材库的 %1 表。").arg(table));
    QList<Row> rows;
    while (query.next())
        rows.append({query.value(0), query.value(1), query.value(2), query.value(3)});
    return rows;
}

QVariant readDocument(Connection& from, QLatin1StringView table, qint64 id)
{
    QSqlQuery query(from.database());
    query.setForwardOnly(true);
    run(query, Statements::libraryDocument(table, id), QStringLiteral("无法读取素材库中的文档。"));
    return query.next() ? query.value(0) : QVariant();
}

// Copies both tables row by row; the caller owns the transaction.
void copyRows(Connection& from, Connection& to, const LibraryTransfer::Progress& progress)
{
    // All rows are listed before any insert, so total is known at the first progress call.
    QList<QList<Row>> all;
    int total = 0;
    for (const QLatin1StringView table : tables) {
        all.append(readRows(from, table));
        total += all.last().size();
    }
    int done = 0;
    QSqlQuery insert(to.database());
    for (int t = 0; t < int(std::size(tables)); ++t) {
        for (const Row& row : std::as_const(all[t])) {
            QVariant document = readDocument(from, tables[t], row.id.toLongLong());
            // A missing document becomes a QVariant typed as QByteArray, so the insert is given a
            // byte-array value rather than an untyped one.
            if (document.isNull())
                document = QVariant(QMetaType::fromType<QByteArray>());
            run(insert, Statements::libraryInsert(tables[t], {row.id, row.pid, row.name, row.tid, document}),
                QStringLiteral("无法写入“%1”。").arg(row.name.toString()));
            // done counts up before the call: 3 styles and 5 materials give calls (1, 8) through
            // (8, 8); false at any of them, even the last, throws, and the caller's transaction is
            // never committed.
            if (progress && !progress(++done, total))
                throw AppError(QStringLiteral("已取消，没有复制任何记录。"));
        }
    }
}

bool holdsRows(Connection& connection)
{
    QSqlQuery query(connection.database());
    for (const QLatin1StringView table : tables) {
        run(query, Statements::rowCount(table), QStringLiteral("无法读取服务器上的素材库。"));
        // Any table with a row makes the library count as in use; Styles is checked first.
        if (query.next() && query.value(0).toLongLong() > 0)
            return true;
    }
    return false;
}

void copyToServer(Connection& file, Connection& server, const LibraryTransfer::Progress& progress)
{
    QSqlDatabase db = server.database();
    const bool present = LibrarySchema::isPresent(db);
    // Upload only fills a library with no rows; tables that exist but are empty are reused, not
    // created again.
    if (present && holdsRows(server))
        throw AppError(QStringLiteral(
            "服务器上的素材库不是空的，没有上传。\n"
            "上传只能填充一个空的素材库；要改用本机的素材库，请先由管理员清空服务器上的素材库。"));
    Transaction transaction(db);
    QSqlQuery query(db);
    if (!present) {
        for (const QString& statement : LibrarySchema::serverStatements()) {
            if (!query.exec(statement))
                throw databaseFailure(
                    QStringLiteral("无法在服务器上建立素材库的数据表（需要在该数据库中建表的权限）。"),
                    query.lastError());
        }
    }
    copyRows(file, server, progress);
    // Rows came with their IDs: new rows must be numbered after them.
    for (const QLatin1StringView table : tables)
        run(query, Statements::serverNumberAfterRows(table), QStringLiteral("无法设置新记录的编号。"));
    // Reached only when every step above succeeded; any throw leaves the transaction uncommitted.
    transaction.commit();
}

void copyToFile(Connection& server, const QString& path, const LibraryTransfer::Progress& progress)
{
    // Built at path plus ".part", so path itself is untouched until moveOver; a leftover from an
    // earlier attempt is removed first.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    {
        // Scoped so that the Connection to the new file ends before that file is moved over path.
        Connection file;
        {
            // An empty file for SQLite to fill: Connection never creates one.
            QFile create(partial);
            if (!create.open(QIODevice::WriteOnly))
                throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(path, create.errorString()));
        }
        file.setDatabasePath(partial);
        try {
            QSqlDatabase db = file.database();
            Transaction transaction(db);
            QSqlQuery query(db);
            for (const QString& statement : LibrarySchema::fileStatements()) {
                if (!query.exec(statement))
                    throw databaseFailure(QStringLiteral("无法建立素材库文件。"), query.lastError());
            }
            copyRows(server, file, progress);
            transaction.commit();
        } catch (...) {
            file.close();
            QFile::remove(partial);
            throw;
        }
    }
    VerifiedFile::moveOver(partial, path);
}

} // namespace

namespace LibraryTransfer {

void upload(Connection& file, Connection& server, const Progress& progress)
{
    sayingLostServer(QStringLiteral("与素材库服务器的连接已断开，上传没有完成，服务器上的素材库保持原样。请检"
                                    "查网络和服务器后重新上传。"),
                     [&] { copyToServer(file, server, progress); });
}

void download(Connection& server, const QString& path, const Progress& progress)
{
    sayingLostServer(
        QStringLiteral(
            "与素材库服务器的连接已断开，下载没有完成，本机的素材库文件保持原样。请检查网络和服务器后重试。"),
        [&] { copyToFile(server, path, progress); });
}

} // namespace LibraryTransfer
