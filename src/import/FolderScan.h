#pragma once

#include <QString>

struct FolderImportPlan;

// The sub-folders and Word files below a folder of the disk, before any is read.
namespace FolderScan {

// .doc, .docx, .docm, .dotx, .dot and .rtf, in any letter case.
bool isWordFileName(const QString& fileName);

// A plan of root: every sub-folder (nested as on disk, sorted by name) and every file
// with a Word name, all marked as coming. A folder reached twice through links (a link
// to a parent, say) is walked once. Throws AppError when root is not a readable folder.
FolderImportPlan scan(const QString& root);

} // namespace FolderScan
