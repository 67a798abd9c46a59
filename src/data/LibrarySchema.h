#pragma once

#include <QStringList>

class QSqlDatabase;

// The library's tables: the same columns in a file and on a server. On a server each
// row also carries RowVersion, which the server raises on every shared change and
// which guards against overwriting someone else's change, and the tick column IsSel
// stays false there: ticks belong to the program that makes them, not to the team.
// The statements are those of schema/library.sql and schema/library.pg.sql.
namespace LibrarySchema {

// Statements that create an empty library file (SQLite).
QStringList fileStatements();
// Statements that create an empty library on a PostgreSQL server, run in one
// transaction by whoever uploads the first library.
QStringList serverStatements();
// The SQLSTATE the server raises when a change does not set RowVersion to the stored
// version plus one: someone else changed the row since it was read, or the client
// did not name the version it changed.
QString rowChangedState();
// The statement that (re)defines the server's row-version guard, for an administrator
// who updates a library created by an older version of the program.
QString rowVersionFunctionStatement();
// Brings an existing server library's row-version guard up to this program's rule when
// the connected user owns it. True when the guard on the server is this program's.
bool refreshRowVersionGuard(const QSqlDatabase& db);
// Whether the database holds the library's tables.
bool isPresent(const QSqlDatabase& db);

} // namespace LibrarySchema
