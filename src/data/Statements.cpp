/*
 * Builds the SQL text and bound values used by the data layer. It covers lookups on the project
 * file's index, overview, material and style tables; copying library tables; the server-project
 * statements for PostgreSQL (copying, listing, advisory locks and a register of editors); and the
 * search index with its FTS5 tables. Every function only returns an SqlStatement and runs nothing.
 * Values travel as "?" placeholders in order, while table names from TableName are written into
 * the text.
 */
#include "data/Statements.h"

#include "common/RecordKinds.h"
#include "data/SqlScript.h"

namespace Statements {

namespace {

// "Select * From <table><rest>", with the table from TableName.
QString selectAll(QLatin1StringView table, QLatin1StringView rest = {})
{
    // rest must begin with a space: selectAll(TableName::Index, " where id=?") gives "Select *
    // From " followed by the table name and " where id=?".
    return QStringLiteral("Select * From %1%2").arg(table, rest);
}

} // namespace

SqlStatement indexAll()
{
    return {selectAll(TableName::Index), {}};
}

SqlStatement indexById(qint64 id)
{
    return {selectAll(TableName::Index, QLatin1StringView(" where id=?")), {id}};
}

SqlStatement projectInfoAll()
{
    return {selectAll(TableName::Overview), {}};
}

SqlStatement indexOfProject(qint64 projectId)
{
    return {selectAll(TableName::Index, QLatin1StringView(" Where ProjectId=? Order By ID")), {projectId}};
}

SqlStatement indexByIdInProject(qint64 id, qint64 projectId)
{
    return {selectAll(TableName::Index, QLatin1StringView(" Where ID=? And ProjectId=?")), {id, projectId}};
}

SqlStatement projectInfoOfProject(qint64 projectId)
{
    return {selectAll(TableName::Overview, QLatin1StringView(" Where ProjectId=? Order By ID")), {projectId}};
}

SqlStatement materialAll()
{
    return {selectAll(TableName::Materials, QLatin1StringView(" Order By ID")), {}};
}

SqlStatement materialById(qint64 id)
{
    return {selectAll(TableName::Materials, QLatin1StringView(" Where ID=?")), {id}};
}

SqlStatement folderNamed(QLatin1StringView table, qint64 parent, const QString& name, int kind)
{
    // Several folders with the same parent, name and kind can match; ordering by ID puts the
    // oldest first.
    return {QStringLiteral("Select ID From %1 Where Pid=? And Name=? And Tid=? Order By ID").arg(table),
            {parent, name, kind}};
}

SqlStatement templateById(qint64 id)
{
    return {selectAll(TableName::Styles, QLatin1StringView(" Where ID=?")), {id}};
}

SqlStatement templateAll()
{
    return {selectAll(TableName::Styles, QLatin1StringView(" Order By ID")), {}};
}

SqlStatement templateStyles()
{
    // Only rows of the style kind, bound as a value rather than written into the text.
    return {selectAll(TableName::Styles, QLatin1StringView(" Where Tid=? Order By ID")), {RecordKind::Style}};
}

SqlStatement templateByName(const QString& name)
{
    return {selectAll(TableName::Styles, QLatin1StringView(" Where Name=?")), {name}};
}

SqlStatement briefingIds()
{
    // Only index rows of the briefing kind, in ID order.
    return {QStringLiteral("SELECT ID FROM %1 WHERE Tid=? ORDER BY ID").arg(TableName::Index),
            {RecordKind::Briefing}};
}

SqlStatement briefingDocument(qint64 id)
{
    return {QStringLiteral("SELECT Name, OLE FROM %1 WHERE ID=?").arg(TableName::Index), {id}};
}

SqlStatement briefingIdsOfProject(qint64 projectId)
{
    return {QStringLiteral("SELECT ID FROM %1 WHERE ProjectId=? AND Tid=? ORDER BY ID").arg(TableName::Index),
            {projectId, RecordKind::Briefing}};
}

SqlStatement briefingDocumentInProject(qint64 id, qint64 projectId)
{
    return {QStringLiteral("SELECT Name, OLE FROM %1 WHERE ID=? AND ProjectId=?").arg(TableName::Index),
            {id, projectId}};
}

SqlStatement folderNamedInProject(qint64 parent, const QString& name, qint64 projectId)
{
    return {QStringLiteral("Select ID From %1 Where ProjectId=? And Pid=? And Name=? And Tid=? Order By ID")
                .arg(TableName::Index),
            {projectId, parent, name, RecordKind::Folder}};
}

SqlStatement rowCount(QLatin1StringView table)
{
    return {QStringLiteral("SELECT count(*) FROM %1").arg(table), {}};
}

SqlStatement libraryRows(QLatin1StringView table)
{
    // Columns in the order libraryInsert expects its first four values.
    return {QStringLiteral("SELECT ID, Pid, Name, Tid FROM %1 ORDER BY ID").arg(table), {}};
}

SqlStatement libraryDocument(QLatin1StringView table, qint64 id)
{
    return {QStringLiteral("SELECT OLE FROM %1 WHERE ID=?").arg(table), {id}};
}

SqlStatement libraryInsert(QLatin1StringView table, const QVariantList& values)
{
    // values must hold exactly five entries in column order, and ID is written as given.
    return {QStringLiteral("INSERT INTO %1 (ID, Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?, ?)").arg(table),
            values};
}

SqlStatement serverNumberAfterRows(QLatin1StringView table)
{
    // The server folded the unquoted table name to lower case when it made the table.
    return {QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                           "(SELECT coalesce(max(ID), 0) + 1 FROM %2), false)")
                .arg(QString(table).toLower(), table),
            {}};
}

namespace ServerProject {

namespace {

// The editor row's lock is still held by the connection that wrote it.
const QLatin1StringView liveEditor{
    "EXISTS (SELECT 1 FROM pg_locks l WHERE l.locktype = 'advisory' AND l.granted "
    "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
    "AND l.classid = e.ProjectId::oid AND l.objid = e.BriefingId::oid AND l.objsubid = 2 "
    "AND l.pid = e.BackendPid)"};

} // namespace

SqlStatement fileIndexRows()
{
    // The columns come in the order readIndex takes them by position.
    return {QStringLiteral("SELECT ID, Pid, Name, Tid FROM %1 ORDER BY ID").arg(TableName::Index), {}};
}

SqlStatement fileOverviewRows()
{
    // ID is left out, so a copied row gets a new ID wherever it is inserted.
    return {QStringLiteral("SELECT Name, Sign, Value FROM %1 ORDER BY ID").arg(TableName::Overview), {}};
}

SqlStatement fileInsertIndexRow(const QVariantList& values)
{
    // Keeps the given ID, so a downloaded file has the server's numbering.
    return {QStringLiteral("INSERT INTO %1 (ID, Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?, ?)")
                .arg(TableName::Index),
            values};
}

SqlStatement fileInsertOverviewRow(const QVariantList& values)
{
    return {QStringLiteral("INSERT INTO %1 (Name, Sign, Value) VALUES (?, ?, ?)").arg(TableName::Overview),
            values};
}

SqlStatement indexRows(qint64 projectId)
{
    return {QStringLiteral("SELECT ID, Pid, Name, Tid FROM %1 WHERE ProjectId = ? ORDER BY ID")
                .arg(TableName::Index),
            {projectId}};
}

SqlStatement overviewRows(qint64 projectId)
{
    return {QStringLiteral("SELECT Name, Sign, Value FROM %1 WHERE ProjectId = ? ORDER BY ID")
                .arg(TableName::Overview),
            {projectId}};
}

SqlStatement document(qint64 id)
{
    // ID alone picks the row, so the same statement serves both the file and the server.
    return {QStringLiteral("SELECT OLE FROM %1 WHERE ID = ?").arg(TableName::Index), {id}};
}

SqlStatement insertProject(const QString& name, const QString& createdBy)
{
    return {QStringLiteral("INSERT INTO BriefingProject (Name, CreatedBy) VALUES (?, ?) RETURNING ID"),
            {name, createdBy}};
}

SqlStatement newIndexIds(int count)
{
    // Returns count numbers from the index ID sequence in ascending order; a count of 0 returns no
    // rows.
    return {QStringLiteral("SELECT nextval(pg_get_serial_sequence('jdindex', 'id')) "
                           "FROM generate_series(1, ?::integer) ORDER BY 1"),
            {count}};
}

SqlStatement insertIndexRow(const QVariantList& values)
{
    // Six values in this column order; upload builds its list to match.
    return {QStringLiteral("INSERT INTO %1 (ID, ProjectId, Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?, ?, ?)")
                .arg(TableName::Index),
            values};
}

SqlStatement insertOverviewRow(const QVariantList& values)
{
    return {QStringLiteral("INSERT INTO %1 (ProjectId, Name, Sign, Value) VALUES (?, ?, ?, ?)")
                .arg(TableName::Overview),
            values};
}

SqlStatement list()
{
    // The sixth column lists, once each, the users whose editor row has BriefingId 0 and whose
    // advisory lock is still held; it is NULL when there are none. Projects are sorted by name,
    // then ID.
    return {QStringLiteral("SELECT p.ID, p.Name, p.CreatedBy, p.CreatedAt, p.ChangedAt, "
                           "(SELECT string_agg(DISTINCT e.UserName, E'\\n') FROM BriefingEditor e "
                           "WHERE e.ProjectId = p.ID AND e.BriefingId = 0 AND %1) "
                           "FROM BriefingProject p ORDER BY p.Name, p.ID")
                .arg(liveEditor),
            {}};
}

SqlStatement name(qint64 projectId)
{
    return {QStringLiteral("SELECT Name FROM BriefingProject WHERE ID = ?"), {projectId}};
}

SqlStatement mayWrite()
{
    // Write access is judged by UPDATE privilege on the index table alone.
    return {QStringLiteral("SELECT has_table_privilege(current_user, 'jdindex', 'UPDATE')"), {}};
}

SqlStatement tryLock(qint64 projectId, qint64 briefingId)
{
    // Uses the two-key advisory lock, which pg_locks shows as classid and objid with objsubid 2,
    // the form liveEditor looks for. It returns at once with true or false. Keys are cast to
    // integer, so an ID outside the 32-bit range makes the statement fail.
    return {QStringLiteral("SELECT pg_try_advisory_lock(?::integer, ?::integer)"), {projectId, briefingId}};
}

SqlStatement tryLockShared(qint64 projectId)
{
    // Key (projectId, 0) taken in shared mode lets many sessions hold a project open at once; an
    // editor row with BriefingId 0 is checked against this same key.
    return {QStringLiteral("SELECT pg_try_advisory_lock_shared(?::integer, 0)"), {projectId}};
}

SqlStatement unlock(qint64 projectId, qint64 briefingId)
{
    // Advisory locks stack within a session, so each successful tryLock needs its own unlock;
    // unlocking a key that is not held returns false.
    return {QStringLiteral("SELECT pg_advisory_unlock(?::integer, ?::integer)"), {projectId, briefingId}};
}

SqlStatement unlockShared(qint64 projectId)
{
    return {QStringLiteral("SELECT pg_advisory_unlock_shared(?::integer, 0)"), {projectId}};
}

SqlStatement forgetGoneEditors(qint64 projectId, qint64 briefingId)
{
    // Removes register rows whose session no longer holds the matching lock, such as rows left by
    // sessions that ended.
    return {
        QStringLiteral("DELETE FROM BriefingEditor e WHERE e.ProjectId = ? AND e.BriefingId = ? AND NOT %1")
            .arg(liveEditor),
        {projectId, briefingId}};
}

SqlStatement noteEditor(qint64 projectId, qint64 briefingId, const QString& name, const QString& host)
{
    // One row per project, briefing and backend; a repeat from the same backend refreshes name,
    // host and Since instead of adding a row.
    return {QStringLiteral(
                "INSERT INTO BriefingEditor (ProjectId, BriefingId, UserName, Host) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (ProjectId, BriefingId, BackendPid) DO UPDATE "
                "SET UserName = EXCLUDED.UserName, Host = EXCLUDED.Host, Since = now()"),
            {projectId, briefingId, name, host}};
}

SqlStatement forgetEditor(qint64 projectId, qint64 briefingId)
{
    // Removes only this session's own row, leaving other editors' rows in place.
    return {QStringLiteral("DELETE FROM BriefingEditor WHERE ProjectId = ? AND BriefingId = ? AND BackendPid "
                           "= pg_backend_pid()"),
            {projectId, briefingId}};
}

SqlStatement holder(qint64 projectId, qint64 briefingId)
{
    // Of the live editors, the one that has held the briefing longest.
    return {QStringLiteral("SELECT e.UserName, e.Host, e.Since FROM BriefingEditor e "
                           "WHERE e.ProjectId = ? AND e.BriefingId = ? AND %1 ORDER BY e.Since LIMIT 1")
                .arg(liveEditor),
            {projectId, briefingId}};
}

SqlStatement backendPid()
{
    return {QStringLiteral("SELECT pg_backend_pid()"), {}};
}

} // namespace ServerProject

namespace Search {

QStringList schema()
{
    // Parsed once, on the first call. If the resource is missing, the exception leaves the static
    // uninitialised, so a later call tries again.
    static const QStringList statements = SqlScript::statementsOf(QStringLiteral(":/schema/search.sql"));
    return statements;
}

SqlStatement objectCount()
{
    // Counts every table, index and trigger in the SQLite file; zero means the search schema has
    // not been created yet.
    return {QStringLiteral("SELECT count(*) FROM sqlite_master"), {}};
}

SqlStatement entryFingerprint(qint64 id)
{
    return {QStringLiteral("SELECT length, hash FROM entry WHERE id = ?"), {id}};
}

SqlStatement insertEntry(qint64 id, qint64 length, const QByteArray& hash)
{
    return {QStringLiteral("INSERT INTO entry (id, length, hash) VALUES (?, ?, ?)"), {id, length, hash}};
}

SqlStatement insertBody(qint64 id, const QString& name, const QString& text)
{
    return {QStringLiteral("INSERT INTO body (rowid, name, text) VALUES (?, ?, ?)"), {id, name, text}};
}

SqlStatement storePairs(qint64 id, const QString& tokens, bool remove)
{
    // The pairs table keeps no text: FTS5 takes a row out by its 'delete' command.
    return {remove ? QStringLiteral("INSERT INTO pairs (pairs, rowid, tokens) VALUES ('delete', ?, ?)")
                   : QStringLiteral("INSERT INTO pairs (rowid, tokens) VALUES (?, ?)"),
            {id, tokens}};
}

SqlStatement storedText(qint64 id)
{
    return {QStringLiteral("SELECT name, text FROM body WHERE rowid = ?"), {id}};
}

SqlStatement textBytes(qint64 id)
{
    // The cast returns the stored text as raw bytes instead of as a string.
    return {QStringLiteral("SELECT name, CAST(text AS BLOB) FROM body WHERE rowid = ?"), {id}};
}

SqlStatement rename(qint64 id, const QString& name)
{
    // Only the stored name changes; the indexed text and its tokens stay as they were.
    return {QStringLiteral("UPDATE body SET name = ? WHERE rowid = ?"), {name, id}};
}

SqlStatement removeEntry(qint64 id)
{
    return {QStringLiteral("DELETE FROM entry WHERE id = ?"), {id}};
}

SqlStatement removeBody(qint64 id)
{
    return {QStringLiteral("DELETE FROM body WHERE rowid = ?"), {id}};
}

SqlStatement entryIds()
{
    return {QStringLiteral("SELECT id FROM entry ORDER BY id"), {}};
}

SqlStatement entryCount()
{
    return {QStringLiteral("SELECT count(*) FROM entry"), {}};
}

SqlStatement matching(QLatin1StringView table, const QString& expression)
{
    // FTS5 takes the table's own name as the MATCH column, hence %1 twice; the matches come back
    // in rowid order.
    return {QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(table), {expression}};
}

} // namespace Search

} // namespace Statements
