#include "common/WindowPlacement.h"

#include <QList>
#include <algorithm>

namespace {

constexpr int gap = 12; // between the window and what it leaves in view

// The window moved by as little as it takes to lie inside the screen.
QRect keptOn(QRect window, const QRect& screen)
{
    window.moveLeft(
        std::clamp(window.left(), screen.left(), qMax(screen.left(), screen.right() - window.width() + 1)));
    window.moveTop(
        std::clamp(window.top(), screen.top(), qMax(screen.top(), screen.bottom() - window.height() + 1)));
    return window;
}

qint64 hidden(const QRect& window, const QRect& avoid)
{
    const QRect both = window.intersected(avoid);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

} // namespace

QPoint WindowPlacement::aside(const QRect& window, const QRect& avoid, const QRect& screen)
{
    if (!window.intersects(avoid))
        return window.topLeft();
    QRect below = window;
    below.moveTop(avoid.bottom() + 1 + gap);
    QRect above = window;
    above.moveBottom(avoid.top() - 1 - gap);
    QRect left = window;
    left.moveRight(avoid.left() - 1 - gap);
    QRect right = window;
    right.moveLeft(avoid.right() + 1 + gap);
    const QList<QRect> places = {below, above, left, right};
    for (const QRect& place : places) {
        if (screen.contains(place) && !place.intersects(avoid))
            return place.topLeft();
    }
    // Nothing fits whole: of the places pushed back onto the screen, the one that hides least.
    QRect best = keptOn(window, screen);
    for (const QRect& place : places) {
        const QRect kept = keptOn(place, screen);
        if (hidden(kept, avoid) < hidden(best, avoid))
            best = kept;
    }
    return best.topLeft();
}
