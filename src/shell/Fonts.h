#pragma once

#include <QFont>

// The program's two faces: Tahoma for the main window and the splash, 宋体 for
// dialogs and project windows. Both fall back to installed fonts that have Chinese.
namespace Fonts {

void installSubstitutions();
QFont main();   // Tahoma, 11 pixels
QFont dialog(); // 宋体, 12 pixels

} // namespace Fonts
