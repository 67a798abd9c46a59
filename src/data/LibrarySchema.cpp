/*
 * Supplies the library's schema statements for SQLite files and PostgreSQL servers, read from the
 * program's resources, and checks a connected database against them. rowVersionFunctionStatement
 * picks the guard's definition out of the server statements, and refreshRowVersionGuard compares
 * the body stored on the server with it before redefining it.
 */
#include "data/LibrarySchema.h"

#include "common/RecordKinds.h"
#include "data/SqlScript.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace LibrarySchema {

QStringList fileStatements()
{
    // A function-local static: the resource is split into statements on the first call only, and
    // later calls return that same list.
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/library.sql"));
    return statements;
}

QStringList serverStatements()
{
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/library.pg.sql"));
    return statements;
}

QString rowChangedState()
{
    return QStringLiteral("BRCHG");
}

QString rowVersionFunctionStatement()
{
    for (const QString& statement : serverStatements()) {
        if (statement.contains(QLatin1String("FUNCTION library_row_version()")))
            return statement;
    }
    throw std::logic_error("the server schema has no row-version guard");
}

namespace {

// What the server keeps of the guard (pg_proc.prosrc): the text between the $$ marks.
QString rowVersionBody()
{
    const QString function = rowVersionFunctionStatement();
    // The body lies between the first and the last "$$": with the first at index 40 and the last
    // at 100, begin is 42 and the length 58.
    const qsizetype begin = function.indexOf(QLatin1String("$$")) + 2;
    return function.mid(begin, function.lastIndexOf(QLatin1String("$$")) - begin);
}

} // namespace

bool refreshRowVersionGuard(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT p.prosrc, pg_get_userbyid(p.proowner) = current_user "
                                   "FROM pg_proc p WHERE p.proname = 'library_row_version'")) ||
        !query.next())
        return false;
    if (query.value(0).toString() == rowVersionBody())
        return true;
    if (!query.value(1).toBool())
        return false;
    // Releases the SELECT's result before the same query object runs the redefinition.
    query.finish();
    return query.exec(rowVersionFunctionStatement());
}

bool isPresent(const QSqlDatabase& db)
{
    const QStringList tables = db.tables(QSql::Tables);
    auto has = [&tables](QLatin1StringView name) { return tables.contains(name, Qt::CaseInsensitive); };
    return has(TableName::Materials) && has(TableName::Styles);
}

} // namespace LibrarySchema
