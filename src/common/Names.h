#pragma once

#include <QString>

// A name as the commands take it: blanks and control characters cut from both ends.
QString trimName(const QString& name);
