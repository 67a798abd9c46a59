#pragma once

#include <QIcon>

// The pictures of the main window's image list, by index: the same index gives the
// same picture in menus and toolbar. An index without a picture gives a null icon.
namespace Pictures {

QIcon icon(int index);
// The project window's node pictures: 0 closed folder, 1 open folder, 4 document,
// 5 highlighted document, 6 table sheet.
QIcon node(int index);
// The program's icon, as the menu entry and the file type show it.
QIcon program();

} // namespace Pictures
