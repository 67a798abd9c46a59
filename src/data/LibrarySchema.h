#pragma once

#include <QStringList>

class QSqlDatabase;

// The library's tables: the same columns in a file and on a server. On a server each
// row also carries RowVersion, which the server raises on every shared change and
// which guards against overwriting someone else's change, and the tick column IsSel
// stays false there: ticks belong to the program that makes them, not to the team.
namespace LibrarySchema {

// Statements that create an empty library file (SQLite).
QStringList fileStatements();
// Statements that create an empty library on a PostgreSQL server, run in one
// transaction by whoever uploads the first library.
QStringList serverStatements();
// The SQLSTATE the server raises when a change meets a newer version of the row.
QString rowChangedState();
// Whether the database holds the library's tables.
bool isPresent(const QSqlDatabase& db);

} // namespace LibrarySchema
