#pragma once

#include "data/SqlStatement.h"

#include <QLatin1StringView>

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

} // namespace Statements
