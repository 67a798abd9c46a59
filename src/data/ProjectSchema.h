#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// A project's tables. The project template that every new project is copied from
// is made from the same schema (tools/make_library.py), and a test compares the two.
// On a server, the projects of a site office share the team library's database
// (schema/project.pg.sql): the same tables with the project's ID on every row, a row
// version guarded as the library's, the table of who edits which briefing, and a
// notification channel per project.
namespace ProjectSchema {

// Statements that create an empty project file's tables (SQLite).
QStringList fileStatements();
// Statements that create the project tables on a server, run in one transaction by
// whoever uploads the first project.
QStringList serverStatements();
// Whether the server's database holds the project tables.
bool isPresentOnServer(const QSqlDatabase& db);
// The channel the server tells a project's changes on.
QString channelOf(qint64 projectId);

} // namespace ProjectSchema
