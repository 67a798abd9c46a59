#pragma once

#include <QString>

struct CommandLine;
class ProgramPaths;

// The actions of the command line that run without a window: --self-check,
// --export-pdf, --export-docx. Results go to stdout, progress and problems to stderr,
// in Chinese; each returns the process's exit status (CommandLine::Status).
namespace HeadlessActions {

int selfCheck(const ProgramPaths& paths);
int exportPdf(const CommandLine& line);
int exportDocx(const CommandLine& line);

// The PDF's path when none is given: the project's name with .pdf, beside it.
QString defaultPdfOf(const QString& project);

} // namespace HeadlessActions
