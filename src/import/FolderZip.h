#pragma once

#include <QString>

// One .zip of a folder tree the program wrote itself (an export): every entry under a
// folder of the folder's own name, names in UTF-8 as Windows and unzip read them. The archive is written
// beside and renamed into place, so a failure leaves no half archive.
namespace FolderZip {

// Throws AppError naming the file when the archive cannot be written.
void write(const QString& folder, const QString& zipPath);

} // namespace FolderZip
