/*
 * Gives the statements that create project tables, for a SQLite file or for a server, read once
 * from the program's resources. It also tells whether a server database already holds those
 * tables, and names the notification channel for one project.
 */
#include "data/ProjectSchema.h"

#include "data/SqlScript.h"

#include <QSqlDatabase>

namespace ProjectSchema {

QStringList fileStatements()
{
    // Static, so the script is parsed on the first call only and later calls return the same list.
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/project.sql"));
    return statements;
}

QStringList serverStatements()
{
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/project.pg.sql"));
    return statements;
}

bool isPresentOnServer(const QSqlDatabase& db)
{
    const QStringList tables = db.tables(QSql::Tables);
    // All four tables must be present. The comparison ignores case because PostgreSQL folds
    // unquoted names to lower case.
    for (const char* name : {"briefingproject", "jdindex", "gcinfo", "briefingeditor"}) {
        if (!tables.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// Example: project 42 listens on "briefing_project_42".
QString channelOf(qint64 projectId)
{
    // The same words as project_row_changed() in schema/project.pg.sql.
    return QStringLiteral("briefing_project_%1").arg(projectId);
}

} // namespace ProjectSchema
