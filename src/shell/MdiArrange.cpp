/*
 * Lays out the MDI children for the Window menu: the two tilings restore each non-minimized child
 * and split the viewport into equal strips in list order, and arrangeIcons lines the minimized
 * ones up along the bottom.
 */
#include "shell/MdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Minimized children are left out, so a tiling never enlarges them; the others are restored first
// so that a maximized child gives up the viewport before its strip is set.
QList<QMdiSubWindow*> restoredWindows(QMdiArea& area)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList()) {
        if (!window->isMinimized()) {
            window->showNormal();
            windows << window;
        }
    }
    return windows;
}

void tile(QMdiArea& area, bool stacked)
{
    const QList<QMdiSubWindow*> windows = restoredWindows(area);
    if (windows.isEmpty())
        return;
    const QSize space = area.viewport()->size();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        if (stacked) {
            // Each edge comes from integer division of the whole size, so rounding leaves no gap:
            // a height of 100 with 3 windows gives tops 0, 33 and 66, and heights 33, 33 and 34.
            const int top = space.height() * i / count;
            windows[i]->setGeometry(0, top, space.width(), space.height() * (i + 1) / count - top);
        } else {
            const int left = space.width() * i / count;
            windows[i]->setGeometry(left, 0, space.width() * (i + 1) / count - left, space.height());
        }
    }
}

} // namespace

namespace MdiArrange {

void tileHorizontally(QMdiArea& area)
{
    tile(area, true);
}

void tileVertically(QMdiArea& area)
{
    tile(area, false);
}

void arrangeIcons(QMdiArea& area)
{
    int left = 0;
    for (QMdiSubWindow* window : area.subWindowList()) {
        if (!window->isMinimized())
            continue;
        // Each icon takes its minimum size hint, and the next one starts at its right edge; the
        // row does not wrap past the viewport width.
        const QSize size = window->minimumSizeHint();
        window->move(left, area.viewport()->height() - size.height());
        left += size.width();
    }
}

} // namespace MdiArrange
