/*
 * Decides whether a path holds a project database before anything else is opened for it. Cheap
 * file checks come first (existence, not a folder, readable, the SQLite header), so a Connection
 * is only built for something that at least starts like a database. A read-only Connection then
 * compares each table in projectTables with the file's columns. Each failure leaves through refuse
 * as an AppError, with a Refusal cause that picks the sentence the user sees.
 */
#include "data/ProjectFile.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <QStringList>
#include <cerrno>

namespace {

// The tables and columns the project window reads.
struct Table {
    QLatin1StringView name;
    QList<QLatin1String> columns;
};

// ensureOpenable checks every entry here, so a column added to this list makes files that lack it
// refused as OtherVersion.
const Table projectTables[] = {
    {TableName::Index,
     {QLatin1String("ID"), QLatin1String("Pid"), QLatin1String("Name"), RecordKind::Column,
      QLatin1String("OLE")}},
    {TableName::Overview,
     {QLatin1String("ID"), QLatin1String("Name"), QLatin1String("Sign"), QLatin1String("Value")}},
};

[[noreturn]] void refuse(Refusal::Cause cause, const QString& path, const QString& detail = {})
{
    throw AppError(Refusal::sentence(cause, path), detail, cause);
}

void checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // errno is kept right after the failed open, before any later call can overwrite it.
        const int error = errno;
        const Refusal::Cause cause = Refusal::fromErrno(error);
        // A cause that fromErrno cannot name is reported as NoAccess.
        refuse(cause == Refusal::Cause::Unknown ? Refusal::Cause::NoAccess : cause, path, file.errorString());
    }
    // The 16-byte SQLite header including its final NUL; the explicit size keeps that NUL, which a
    // plain C-string constructor would drop.
    static const QByteArray sqlite("SQLite format 3\0", 16);
    // A file shorter than 16 bytes, an empty one included, reads fewer bytes and fails this
    // comparison as well.
    if (file.read(sqlite.size()) != sqlite)
        refuse(Refusal::Cause::NotProject, path,
               QStringLiteral("文件大小 %1 字节，开头不是 SQLite 数据库的标记。").arg(file.size()));
}

QString missingColumns(Connection& project, const Table& table)
{
    const QSqlRecord record = project.tableRecord(table.name);
    // An empty record is taken to mean the table is absent, and no columns are listed then.
    if (record.isEmpty())
        return QStringLiteral("缺少数据表 %1。").arg(table.name);
    QStringList missing;
    for (const QLatin1String column : table.columns) {
        if (record.indexOf(column) < 0)
            missing << column;
    }
    // Empty when every column is present; otherwise one sentence naming the table and all its
    // missing columns.
    return missing.isEmpty() ? QString()
                             : QStringLiteral("数据表 %1 缺少字段 %2。")
                                   .arg(table.name, missing.join(QStringLiteral("、")));
}

} // namespace

namespace ProjectFile {

void ensureOpenable(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        refuse(Refusal::Cause::ProjectMissing, path);
    if (file.isDir())
        refuse(Refusal::Cause::FolderInPlace, path);
    checkHeader(path);
    Connection project(path);
    // Read-only, so checking a file never changes it.
    project.setReadOnly(true);
    QStringList lacking;
    try {
        // Opening happens here, inside the try, so a file SQLite rejects becomes an AppError
        // handled below.
        project.database();
        for (const Table& table : projectTables) {
            const QString missing = missingColumns(project, table);
            if (!missing.isEmpty())
                lacking << missing;
        }
    } catch (const AppError& failure) {
        // A database that SQLite cannot read is no project to the user.
        const bool damaged =
            failure.cause() == Refusal::Cause::Damaged || failure.cause() == Refusal::Cause::Unknown;
        // Only Damaged and Unknown become NotProject; any other cause, such as a lack of access,
        // is rethrown unchanged.
        if (damaged)
            refuse(Refusal::Cause::NotProject, path, failure.detail());
        throw;
    }
    // Every table is checked before refusing, so the detail lists all that is missing, one table
    // per line.
    if (!lacking.isEmpty())
        refuse(Refusal::Cause::OtherVersion, path, lacking.join(u'\n'));
}

} // namespace ProjectFile
