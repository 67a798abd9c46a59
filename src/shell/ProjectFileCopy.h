#pragma once

#include <QString>

// Copies a project file whole, replacing the target only once the copy is complete.
// Throws AppError with a Chinese text when it cannot.
void copyProjectFile(const QString& from, const QString& to);
