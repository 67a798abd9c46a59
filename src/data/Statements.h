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

// A library table (TableName::Materials or Styles), for counting and copying it whole.
SqlStatement rowCount(QLatin1StringView table);
SqlStatement libraryRows(QLatin1StringView table); // ID, Pid, Name, Tid in ID order
SqlStatement libraryDocument(QLatin1StringView table, qint64 id);
// Binds ID, Pid, Name, Tid and OLE in that order.
SqlStatement libraryInsert(QLatin1StringView table, const QVariantList& values);
// After rows came with their IDs, a server numbers new rows after them.
SqlStatement serverNumberAfterRows(QLatin1StringView table);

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
