#pragma once

#include "data/SqlStatement.h"

#include <QLatin1StringView>
#include <QStringList>

// Every statement the program runs on its project files and libraries. Values are bound,
// never spliced into the text; the tables named are TableName's, never input.
// Library lists name their order: a server returns rows in no fixed order.
namespace Statements {

SqlStatement indexAll();                          // the whole index of a project file
SqlStatement indexById(qint64 id);                // one folder or briefing
SqlStatement projectInfoAll();                    // the project overview entries
SqlStatement materialAll();                       // categories and materials
SqlStatement materialById(qint64 id);             // one category or material
SqlStatement templateAll();                       // style folders and styles
SqlStatement templateById(qint64 id);             // one style folder or style
SqlStatement templateStyles();                    // styles only
SqlStatement templateByName(const QString& name); // a style by its name
// A folder (or category) of that name directly in parent, in the index or the material table.
SqlStatement folderNamed(QLatin1StringView table, qint64 parent, const QString& name, int kind);

// For the search index: the briefings' IDs in order, and one briefing's name and document.
SqlStatement briefingIds();
SqlStatement briefingDocument(qint64 id);

// A project on a server: its rows carry its ID (see ProjectSchema).
SqlStatement indexOfProject(qint64 projectId);
SqlStatement indexByIdInProject(qint64 id, qint64 projectId);
SqlStatement projectInfoOfProject(qint64 projectId);
SqlStatement briefingIdsOfProject(qint64 projectId);
SqlStatement briefingDocumentInProject(qint64 id, qint64 projectId);
SqlStatement folderNamedInProject(qint64 parent, const QString& name, qint64 projectId);

// A library table (TableName::Materials or Styles), for counting and copying it whole.
SqlStatement rowCount(QLatin1StringView table);
SqlStatement libraryRows(QLatin1StringView table); // ID, Pid, Name, Tid in ID order
SqlStatement libraryDocument(QLatin1StringView table, qint64 id);
// Binds ID, Pid, Name, Tid and OLE in that order.
SqlStatement libraryInsert(QLatin1StringView table, const QVariantList& values);
// After rows came with their IDs, a server numbers new rows after them.
SqlStatement serverNumberAfterRows(QLatin1StringView table);

// Copying a project between a file and a server, listing the server's projects and who
// has which briefing in hand (schema/project.pg.sql).
namespace ServerProject {

SqlStatement fileIndexRows();                                              // ID, Pid, Name, Tid in ID order
SqlStatement fileOverviewRows();                                           // Name, Sign, Value in ID order
SqlStatement fileInsertIndexRow(const QVariantList& values);               // ID, Pid, Name, Tid, OLE
SqlStatement fileInsertOverviewRow(const QVariantList& values);            // Name, Sign, Value
SqlStatement indexRows(qint64 projectId);                                  // ID, Pid, Name, Tid in ID order
SqlStatement overviewRows(qint64 projectId);                               // Name, Sign, Value in ID order
SqlStatement document(qint64 id);                                          // OLE
SqlStatement insertProject(const QString& name, const QString& createdBy); // returns ID
SqlStatement newIndexIds(int count);                        // that many new index IDs, ascending
SqlStatement insertIndexRow(const QVariantList& values);    // ID, ProjectId, Pid, Name, Tid, OLE
SqlStatement insertOverviewRow(const QVariantList& values); // ProjectId, Name, Sign, Value
// ID, Name, CreatedBy, CreatedAt, ChangedAt and who has it open (names, one a line).
SqlStatement list();
SqlStatement name(qint64 projectId);
// Whether the connected role may change projects (a reader may not).
SqlStatement mayWrite();

// Who edits: an advisory lock per (project, briefing) on the holder's connection, and a
// row saying who holds it. Briefing 0 is the project itself, held shared by everyone who
// has it open.
SqlStatement tryLock(qint64 projectId, qint64 briefingId);
SqlStatement tryLockShared(qint64 projectId);
SqlStatement unlock(qint64 projectId, qint64 briefingId);
SqlStatement unlockShared(qint64 projectId);
SqlStatement forgetGoneEditors(qint64 projectId, qint64 briefingId); // rows whose lock is gone
SqlStatement noteEditor(qint64 projectId, qint64 briefingId, const QString& name, const QString& host);
SqlStatement forgetEditor(qint64 projectId, qint64 briefingId); // this connection's row
SqlStatement holder(qint64 projectId, qint64 briefingId);       // UserName, Host, Since
SqlStatement backendPid();

} // namespace ServerProject

// The search index of a project, a cache of its own (search.sql). Its index tables are
// "body" (names and texts) and "pairs" (characters and pairs of short words).
namespace Search {

QStringList schema();                     // the tables of a new cache
SqlStatement objectCount();               // whether a file without a version is empty
SqlStatement entryFingerprint(qint64 id); // length, hash
SqlStatement insertEntry(qint64 id, qint64 length, const QByteArray& hash);
SqlStatement insertBody(qint64 id, const QString& name, const QString& text);
// Adds a record's tokens, or with remove takes out the tokens it went in with.
SqlStatement storePairs(qint64 id, const QString& tokens, bool remove);
SqlStatement storedText(qint64 id); // name, text
SqlStatement textBytes(qint64 id);  // name, the text as UTF-8 bytes
SqlStatement rename(qint64 id, const QString& name);
SqlStatement removeEntry(qint64 id);
SqlStatement removeBody(qint64 id);
SqlStatement entryIds();
SqlStatement entryCount();
// The records whose row in the index table (body or pairs) matches, in order.
SqlStatement matching(QLatin1StringView table, const QString& expression);

} // namespace Search

} // namespace Statements
