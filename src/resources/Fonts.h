#pragma once

#include <QFont>

class QAbstractItemView;

// The program's two faces: Tahoma for the main window and the splash, 宋体 for
// dialogs and project windows. Both fall back to installed fonts that have Chinese.
namespace Fonts {

void installSubstitutions();
QFont main();   // Tahoma, 11 pixels
QFont dialog(); // 宋体, 12 pixels

// The look of the selected node of a tree that does not have the focus: white on
// RGB 49, 106, 197, in Tahoma.
void cxTreeSelected(QAbstractItemView& tree);

} // namespace Fonts
