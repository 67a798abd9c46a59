#pragma once

#include <QString>

// A name as the commands take it: blanks and control characters cut from both ends.
QString trimName(const QString& name);

// A name as it is stored: trimmed, and every line break inside it (LF, a lone CR or
// CR LF) written CR LF, as the names already in projects and libraries have them.
QString storedName(const QString& name);
