#pragma once

#include <QString>

// Whether a path holds a project file, asked before any window or lock is made for
// it. Only reads: a missing file is never created, and nothing is written beside it.
namespace ProjectFile {

// Throws AppError saying why the path is no project: it does not exist, it is a folder,
// it is empty or not a database, or a database without the project's tables.
void ensureOpenable(const QString& path);

} // namespace ProjectFile
