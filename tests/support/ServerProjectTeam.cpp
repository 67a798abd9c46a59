/*
 * Builds a test team around one uploaded project. make takes a fresh team database from
 * LibraryBackend, makes the member the editor, and makes a reader who shares the member's address
 * under a new user name. It then uploads the project file through the owner's connection and runs
 * the editor and reader grants as the owner. projectTree and projectOverview turn a statement's
 * rows into plain strings that tests can compare. startEditorSession runs psql as the editor,
 * using the same shared password.
 */
#include "support/ServerProjectTeam.h"

#include "data/Connection.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"

#include <QCryptographicHash>
#include <QHash>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

ServerProjectTeam ServerProjectTeam::make(const QString& projectFile, const QString& name)
{
    // Counts across every call in one test program, so the first team's reader is reader1, the
    // second's reader2, and so on.
    static int count = 0;
    const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
    ServerProjectTeam office;
    office.owner = team.owner;
    office.editor = team.member;
    office.password = team.password;
    // The reader starts as a copy of the member's address, so it has the same host, port and
    // database; only the user name is replaced next.
    office.reader = team.member;
    office.reader.user = QStringLiteral("reader%1").arg(++count);
    // The reader role is created with the team's password, which is why one password field serves
    // the owner, the editor and the reader.
    LibraryBackend::server().createUser(office.reader.user, office.password);

    Connection file(projectFile);
    Connection owner;
    owner.setServer(team.owner, team.password);
    // The upload goes through the owner's connection, so the owner owns the project's rows and can
    // grant rights on them afterwards.
    office.projectId = ServerProjects(owner).upload(file, name, team.owner.user, {});
    QSqlQuery grant(owner.database());
    // Editor grants run before reader grants. qFatal ends the whole test program at the first
    // statement the server rejects.
    for (const QString& statement : editorGrants(office.editor.user) + readerGrants(office.reader.user)) {
        if (!grant.exec(statement))
            qFatal("grant failed: %s", qPrintable(grant.lastError().text()));
    }
    return office;
}

QStringList ServerProjectTeam::editorGrants(const QString& role)
{
    return {
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON JdIndex, GcInfo, BriefingEditor TO %1")
            .arg(role),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE ON BriefingProject TO %1").arg(role),
        QStringLiteral("GRANT USAGE ON SEQUENCE jdindex_id_seq, gcinfo_id_seq, briefingproject_id_seq TO %1")
            .arg(role)};
}

QStringList ServerProjectTeam::readerGrants(const QString& role)
{
    return {
        QStringLiteral("GRANT SELECT ON BriefingProject, JdIndex, GcInfo, BriefingEditor TO %1").arg(role)};
}

// Reads every row first and builds paths afterwards, so a parent can be found whether its row
// comes before or after its child's.
QStringList projectTree(Connection& connection, const SqlStatement& rows)
{
    struct Row {
        qint64 pid;
        QString name;
        int tid;
    };
    // QHash keeps no order, so this list keeps the statement's row order for the output.
    QList<qint64> order;
    QHash<qint64, Row> byId;
    QSqlQuery query(connection.database());
    prepareStatement(query, rows);
    if (!query.exec())
        return {query.lastError().text()};
    while (query.next()) {
        order << query.value(0).toLongLong();
        byId.insert(order.last(),
                    {query.value(1).toLongLong(), query.value(2).toString(), query.value(3).toInt()});
    }
    QStringList tree;
    // Example: rows 5 (Pid 0, "A") and 7 (Pid 5, "B") give "A" for 5 and "A/B" for 7, because Pid
    // 0 matches no row.
    for (const qint64 id : std::as_const(order)) {
        QStringList path{byId[id].name};
        qint64 parent = byId[id].pid;
        // The walk stops at a row that is its own parent, at a parent missing from the rows, or
        // after 50 steps, so a loop such as 3→4→3 cannot run forever.
        for (int depth = 0; depth < 50 && parent != id && byId.contains(parent); ++depth) {
            path.prepend(byId[parent].name);
            parent = byId[parent].pid;
        }
        QSqlQuery document(connection.database());
        prepareStatement(document, Statements::ServerProject::document(id));
        document.exec();
        // A briefing without a document row hashes the bytes "gone", so it still gets a stable
        // entry.
        const QByteArray bytes = document.next() ? document.value(0).toByteArray() : QByteArray("gone");
        // Each entry looks like "A/B|1|" followed by 40 hex digits of the document's SHA-1.
        tree << QStringLiteral("%1|%2|%3")
                    .arg(path.join(u'/'))
                    .arg(byId[id].tid)
                    .arg(QString::fromLatin1(
                        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    }
    return tree;
}

// Joins the first three columns of each row with "|". A failed statement gives a one-entry list
// holding the error text, as projectTree does.
QStringList projectOverview(Connection& connection, const SqlStatement& rows)
{
    QSqlQuery query(connection.database());
    prepareStatement(query, rows);
    if (!query.exec())
        return {query.lastError().text()};
    QStringList overview;
    while (query.next())
        overview << QStringLiteral("%1|%2|%3")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    return overview;
}

// psql reads its statements from standard input. The session therefore stays open until the caller
// closes the write channel or kills the process.
void ServerProjectTeam::startEditorSession(QProcess& psql) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password and SSL mode are passed in the environment, so psql never prompts. -X skips the
    // user's psqlrc and -q silences banners.
    environment.insert(QStringLiteral("PGPASSWORD"), password);
    environment.insert(QStringLiteral("PGSSLMODE"), editor.sslMode);
    psql.setProcessEnvironment(environment);
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                                        editor.host, QStringLiteral("-p"), QString::number(editor.port),
                                        QStringLiteral("-U"), editor.user, editor.database});
}
