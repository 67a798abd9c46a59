#pragma once

#include <QStringList>

// A project file's tables. The project template that every new project is copied from
// is made from the same schema (tools/make_library.py), and a test compares the two.
namespace ProjectSchema {

// Statements that create an empty project file's tables (SQLite).
QStringList fileStatements();

} // namespace ProjectSchema
