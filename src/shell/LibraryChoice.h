#pragma once

#include "data/LibraryTransfer.h"
#include "data/ServerAddress.h"

#include <QString>

class LibrarySettings;
class PasswordKeyring;
class ProgramPaths;

// What the library settings do, apart from their dialog: checking a server address,
// testing a connection, moving a library to the server and back, and pointing the
// program (LibrarySource) at the chosen library, at start and on 确定.
namespace LibraryChoice {

// The caption of the settings' messages and of the password prompt at start.
QString settingsCaption();
QString serverCaption();

// What the address lacks, as a message naming the first missing field; empty when
// the address is complete.
QString missing(const ServerAddress& address);

// Connects and tells what the server's library holds: "连接成功。" and whether it is
// empty or how many materials and styles it has. Throws AppError with the reason.
QString testConnection(const ServerAddress& address, const QString& password);

// Uploads the library file into the (empty) library on the server; answers the
// message that tells the result. Throws AppError, also when cancelled.
QString upload(const QString& libraryFile, const ServerAddress& address, const QString& password,
               const LibraryTransfer::Progress& progress);
// Writes the server's library to a file at path; answers the message that tells the
// result. Refuses to write over the library file the program is using. Throws AppError.
QString download(const ServerAddress& address, const QString& password, const QString& path,
                 const LibraryTransfer::Progress& progress);

// At start: Config.ini's [Library] chooses. The file is paths.libraryDatabase(); a
// server's password comes from the keyring, else from the user (asked once; a
// cancel leaves an empty password, so the library is unreachable but projects open).
// A server that cannot be reached with the password given is said once here.
void applyAtStart(const ProgramPaths& paths, PasswordKeyring& keyring);

// 确定 of the settings: checks the choice, writes the settings, keeps the password in
// the keyring (saying once a run when the keyring cannot keep it) and switches the
// program's library. Throws AppError (nothing switched) when the choice is incomplete
// or the settings cannot be written.
void accept(const ProgramPaths& paths, const LibrarySettings& settings, const QString& password,
            PasswordKeyring& keyring);

} // namespace LibraryChoice
