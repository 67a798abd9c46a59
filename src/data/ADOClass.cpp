/*
 * Runs statements through one Recordset and a Connection it borrows: Search stores the statement,
 * then opens it as a result set, while the Add, Mod and Del modes run it on the connection. A
 * std::exception from a statement is caught and shown through the current Prompter, so it never
 * reaches the caller.
 */
#include "data/ADOClass.h"

#include "common/Prompter.h"
#include "data/Connection.h"

#include <exception>

namespace {

void tellFailure(const QString& text)
{
    Prompter::current().information(QStringLiteral("系统提示"), text);
}

} // namespace

TADOClass::TADOClass(Connection& connection)
    : m_connection(connection)
    , m_query(std::make_unique<Recordset>(connection))
{
}

TADOClass::~TADOClass() = default;

TADOFileClass::~TADOFileClass() = default;

void TADOClass::SetSql(const SqlStatement& statement)
{
    m_sqlText = statement;
}

SqlStatement TADOClass::GetSql() const
{
    return m_sqlText;
}

void TADOClass::Execute(const SqlStatement& statement, const QString& mode)
{
    // The match is exact and case-sensitive, so "search" or an empty mode shows the failure
    // message and runs nothing.
    if (mode == QLatin1String("Search"))
        OpenQuery(statement);
    else if (mode == QLatin1String("Add") || mode == QLatin1String("Mod") || mode == QLatin1String("Del"))
        ExecUpdate(statement);
    else
        tellFailure(QStringLiteral("执行SQL语句失败，请检查！"));
}

void TADOClass::Search(const SqlStatement& statement)
{
    SetSql(statement);
    // Runs the stored copy, so what runs is what a later GetSql returns.
    Execute(GetSql(), QStringLiteral("Search"));
}

void TADOClass::OpenQuery(const SqlStatement& statement)
{
    try {
        m_query->open(statement);
    } catch (const std::exception&) {
        tellFailure(QStringLiteral("执行SQL查询操作失败，请检查！"));
    }
}

void TADOClass::ExecUpdate(const SqlStatement& statement)
{
    try {
        // The result set is closed before the update runs, so after ExecUpdate the previous rows
        // are gone even when the update fails.
        m_query->close();
        m_connection.execute(statement);
    } catch (const std::exception&) {
        tellFailure(QStringLiteral("执行更新数据失败，请检查！"));
    }
}
