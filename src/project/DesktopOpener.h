#pragma once

#include <QString>

// Opens a file or folder with the program the desktop has for it (xdg-open), and says
// so through the prompter when that fails: when no opener can be started, or when the
// opener ends with a failure (no file manager, no PDF reader). The opener is not
// waited for: its verdict, and so the message, comes when it ends.
namespace DesktopOpener {

// failure: the whole message shown when the file or folder cannot be opened.
void open(const QString& path, const QString& failure);

} // namespace DesktopOpener
