#pragma once

#include "data/ServerAddress.h"

#include <QString>
#include <QVariantList>
#include <memory>

class Connection;
class PostgresServer;

// Where a test's library lives: the library file itself, or a fresh database on the
// test program's own PostgreSQL server holding an upload of that file. Made current
// for the program (LibrarySource) while the object lives. Tests that run once per
// backend take the kind from a global data row (see addRows()).
class LibraryBackend {
public:
    enum class Kind { File, Server };

    // Adds the column "backend" with a row for each kind; for initTestCase_data().
    static void addRows();
    // The kind of the current global data row.
    static Kind fetch();

    LibraryBackend(Kind kind, const QString& libraryFile);
    ~LibraryBackend();
    LibraryBackend(const LibraryBackend&) = delete;
    LibraryBackend& operator=(const LibraryBackend&) = delete;

    Kind kind() const { return m_kind; }
    // A connection of the test's own to the library, for looking behind the program.
    Connection& connection() { return *m_connection; }

    // A change to rows made behind the program's back ("UPDATE <table> SET <assignments>
    // WHERE <condition>"), as another client of the team makes it: on a server it sets
    // the row's version to the next one, as the server requires.
    void update(const QString& table, const QString& assignments, const QString& condition,
                const QVariantList& values);

    // Makes the library refuse every change to a table's rows (a trigger), or stop
    // refusing.
    void refuseChanges(const QString& table, bool refuse);
    // The database on the server; empty for a file.
    const QString& database() const { return m_database; }

    // The test program's server, started on first use; the test fails without it.
    static PostgresServer& server();
    // A new database owned by a new team member, with the library's tables and the
    // grants that a team administrator gives to the team (see the README).
    struct Team {
        ServerAddress owner;
        ServerAddress member;
        QString password; // both users'
    };
    static Team newTeamDatabase();

private:
    Kind m_kind;
    std::unique_ptr<Connection> m_connection;
    QString m_database;
};
