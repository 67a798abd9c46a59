#pragma once

#include <QString>
#include <functional>

class Connection;

// Moves a whole library between a file and a server, keeping every row's ID so that
// folders keep their contents. Documents are copied one at a time.
namespace LibraryTransfer {

// Called after each row with the rows done and the rows in all; false cancels.
using Progress = std::function<bool(int done, int total)>;

// Copies the library file into an empty library on the server, creating its tables
// there when they are missing. One transaction: after a failure or a cancel the
// server holds what it held before. Throws AppError; a cancel throws too.
void upload(Connection& file, Connection& server, const Progress& progress);

// Writes the server's library into a library file at path, replacing any file there
// only once the new one is complete. Ticks are not copied. Throws AppError.
void download(Connection& server, const QString& path, const Progress& progress);

} // namespace LibraryTransfer
