/*
 * Sets up a test's library either as the file itself or as a fresh team database on one PostgreSQL
 * server shared by the whole test program, and points the program's LibrarySource at it while the
 * object lives. newTeamDatabase makes a new owner, member and database on each call. The
 * constructor uploads the file as the owner, grants the member rights on the tables, then connects
 * as the member. update and refuseChanges change rows behind the program's back with the SQL each
 * backend needs.
 */
#include "support/LibraryBackend.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/LibraryTransfer.h"
#include "support/PostgresServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

void LibraryBackend::addRows()
{
    // The rows are named file and server; fetch() reads the same column back with QFETCH_GLOBAL.
    QTest::addColumn<int>("backend");
    QTest::newRow("file") << int(Kind::File);
    QTest::newRow("server") << int(Kind::Server);
}

LibraryBackend::Kind LibraryBackend::fetch()
{
    QFETCH_GLOBAL(int, backend);
    return Kind(backend);
}

PostgresServer& LibraryBackend::server()
{
    // Started on first use and kept for the rest of the test program; every team database lives on
    // it.
    static PostgresServer server;
    if (!server.isValid())
        qFatal("test PostgreSQL server did not start: %s", qPrintable(server.error()));
    return server;
}

LibraryBackend::Team LibraryBackend::newTeamDatabase()
{
    // A running count keeps names distinct within the program: the second call makes owner2,
    // member2 and library2.
    static int count = 0;
    ++count;
    PostgresServer& pg = server();
    const QString owner = QStringLiteral("owner%1").arg(count);
    const QString member = QStringLiteral("member%1").arg(count);
    const QString database = QStringLiteral("library%1").arg(count);
    const QString password = QStringLiteral("secret-%1").arg(count);
    pg.createUser(owner, password);
    pg.createUser(member, password);
    pg.createDatabase(database, owner);
    // Both addresses name the same database and differ only in user.
    return {pg.address(database, owner), pg.address(database, member), password};
}

LibraryBackend::LibraryBackend(Kind kind, const QString& libraryFile)
    : m_kind(kind)
    , m_connection(std::make_unique<Connection>())
{
    if (kind == Kind::File) {
        m_connection->setDatabasePath(libraryFile);
        LibrarySource::current().useFile(libraryFile);
        return;
    }
    const Team team = newTeamDatabase();
    Connection file(libraryFile);
    Connection owner;
    owner.setServer(team.owner, team.password);
    // Uploaded as the owner of the new database, before the member gets any grants.
    LibraryTransfer::upload(file, owner, {});
    // What the README asks a team's administrator to grant the others.
    QSqlQuery grant(owner.database());
    // Row rights on Material and Template, plus use of their id sequences, which inserts need in
    // order to draw new ids.
    for (const QString& statement :
         {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Material, Template TO %1"),
          QStringLiteral("GRANT USAGE ON SEQUENCE material_id_seq, template_id_seq TO %1")}) {
        // qFatal aborts the whole test program here.
        if (!grant.exec(statement.arg(team.member.user)))
            qFatal("grant failed: %s", qPrintable(grant.lastError().text()));
    }
    m_database = team.member.database;
    m_connection->setServer(team.member, team.password);
    LibrarySource::current().useServer(team.member, team.password);
}

LibraryBackend::~LibraryBackend()
{
    LibrarySource::current().useFile({});
}

void LibraryBackend::update(const QString& table, const QString& assignments, const QString& condition,
                            const QVariantList& values)
{
    // On a server each update also bumps RowVersion: update("Material", "Name=?", "Tid=?", …) runs
    // UPDATE Material SET Name=?, RowVersion=RowVersion+1 WHERE Tid=?; a file gets the plain
    // statement.
    const QString version = m_kind == Kind::Server ? QStringLiteral(", RowVersion=RowVersion+1") : QString();
    m_connection->execute(
        {QStringLiteral("UPDATE %1 SET %2%3 WHERE %4").arg(table, assignments, version, condition), values});
}

void LibraryBackend::refuseChanges(const QString& table, bool refuse)
{
    // On a file, a trigger named refuse aborts each update of the table, and dropping it by that
    // name ends the refusal.
    if (m_kind == Kind::File) {
        m_connection->execute({refuse ? QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 "
                                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                            .arg(table)
                                      : QStringLiteral("DROP TRIGGER refuse"),
                               {}});
        return;
    }
    // On the server this runs as superuser in the test database; stopping drops only the trigger,
    // and CREATE OR REPLACE lets the function that remains be made again later.
    server().runAsSuperuser(
        m_database,
        refuse ? QStringList{QStringLiteral(
                                 "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql "
                                 "AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$"),
                             QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 FOR EACH ROW "
                                            "EXECUTE FUNCTION refuse()")
                                 .arg(table)}
               : QStringList{QStringLiteral("DROP TRIGGER refuse ON %1").arg(table)});
}
