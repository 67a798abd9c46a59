#pragma once

#include <QIcon>

// The pictures of the main window's image list, by index: the same index gives the
// same picture in menus and toolbar. An index without a picture gives a null icon.
namespace Pictures {

QIcon icon(int index);

} // namespace Pictures
