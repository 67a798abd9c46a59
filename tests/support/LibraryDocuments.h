#pragma once

#include <QString>

// Writes the first bundled style (Tid 1) or material (Tid 2) of the library to path.
void extractStyle(const QString& path);
void extractMaterial(const QString& path);
