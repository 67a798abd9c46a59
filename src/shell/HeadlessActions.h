#pragma once

#include "data/ProjectLocation.h"

#include <QString>

struct CommandLine;
class ProgramPaths;

// The actions of the command line that run without a window: --self-check,
// --export-pdf, --export-docx. Results go to stdout, progress and problems to stderr,
// in Chinese; each returns the process's exit status (CommandLine::Status).
// A project is a file or a project on the team's server named by its key
// (postgresql://host:port/database/project/ID), read with the team library's login
// from Config.ini and its password from the keyring (or libpq's password file).
namespace HeadlessActions {

int selfCheck(const ProgramPaths& paths);
int exportPdf(const CommandLine& line);
int exportDocx(const CommandLine& line);

// Whether the command names a project on a server rather than a file.
bool isServerProject(const QString& project);
// The server project a key names, with the login of the library settings; throws
// AppError when the key names none or another server.
ProjectLocation serverLocationOf(const QString& key);
// The keyring's password for the login; empty when it has none.
QString keyringPassword(const ServerAddress& address);

// The PDF's path when none is given: the project's name with .pdf, beside it.
QString defaultPdfOf(const QString& project);

} // namespace HeadlessActions
