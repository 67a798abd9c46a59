#pragma once

#include <QPoint>
#include <QRect>

namespace WindowPlacement {

// Where a window (its frame, at its current place) goes so that it no longer hides
// `avoid`: just below it, above it, to its left or its right, the first of these that
// fits on `screen`; where none fits, the one that hides least of it. A window that
// hides nothing of it stays where it is. All rectangles in screen coordinates.
QPoint aside(const QRect& window, const QRect& avoid, const QRect& screen);

} // namespace WindowPlacement
