#pragma once

#include "data/SqlStatement.h"

// Every statement the program runs. Values are bound, never spliced into the text.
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

} // namespace Statements
