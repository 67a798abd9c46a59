#pragma once

#include <QString>

// What --version prints and the about box shows: the program's version from the
// build, the LibreOffice found at run time and the Qt the program runs on.
namespace VersionInfo {

QString program(); // "2.0"
// The LibreOffice release whose program folder is given, read from its configuration
// registry (no engine is started); empty when none is found there.
QString libreOffice(const QString& programFolder);
QString qt(); // the Qt library in use
// Three lines: program, LibreOffice (or that it was not found), Qt.
QString text(const QString& libreOfficeFolder);

} // namespace VersionInfo
