#pragma once

class QMdiArea;

// Window-menu arrangements that QMdiArea does not offer itself.
namespace MdiArrange {

// One window above the other, each the full width.
void tileHorizontally(QMdiArea& area);
// Side by side, each the full height.
void tileVertically(QMdiArea& area);
// Minimized windows in a row along the bottom edge.
void arrangeIcons(QMdiArea& area);

} // namespace MdiArrange
