#pragma once

#include <QString>

// Whether the file starts like a Word document the engine reads: Office Open XML or
// ODF (zip), Word 97 (compound file) or RTF. The engine would take any other bytes as
// plain text.
bool isWordFile(const QString& path);
