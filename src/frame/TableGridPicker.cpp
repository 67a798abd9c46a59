/*
 * Draws an 8 × 10 grid of 18-pixel cells with a caption under it and keeps the marked size in
 * m_rows and m_columns. The mouse and the arrow keys change the mark through mark(), which
 * repaints only when it changes. A mouse release, or Enter while something is marked, emits
 * picked, and leaving the widget clears the mark.
 */
#include "frame/TableGridPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int gridRows = 8;
constexpr int gridColumns = 10;
// Cell pitch in pixels; margin is the gap around the grid and above the caption.
constexpr int cell = 18;
constexpr int margin = 6;

} // namespace

TableGridPicker::TableGridPicker(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("选择表格的行数和列数"));
}

QSize TableGridPicker::sizeHint() const
{
    // With these constants: 10·18 + 12 = 192 pixels wide, and 8·18 + 12 + one text line + 6 high.
    return {gridColumns * cell + 2 * margin, gridRows * cell + 2 * margin + fontMetrics().height() + margin};
}

QRect TableGridPicker::gridRect() const
{
    return {margin, margin, gridColumns * cell, gridRows * cell};
}

// Returns x as the column and y as the row. Outside the grid it returns a null point; inside, both
// are at least 1, so null always means outside. Example: (30, 10) gives column (30−6)/18+1 = 2 and
// row (10−6)/18+1 = 1.
QPoint TableGridPicker::cellAt(const QPoint& position) const
{
    if (!gridRect().contains(position))
        return {};
    return {(position.x() - margin) / cell + 1, (position.y() - margin) / cell + 1};
}

// The inverse of cellAt. Example: row 1, column 2 gives (6+18+9, 6+0+9) = (33, 15), which cellAt
// maps back to column 2, row 1.
QPoint TableGridPicker::cellCentre(int row, int column) const
{
    return {margin + (column - 1) * cell + cell / 2, margin + (row - 1) * cell + cell / 2};
}

void TableGridPicker::mark(int rows, int columns)
{
    // Skipping an unchanged size avoids repainting on every mouse move within one cell.
    if (rows == m_rows && columns == m_columns)
        return;
    m_rows = rows;
    m_columns = columns;
    update();
}

void TableGridPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (int row = 1; row <= gridRows; ++row) {
        for (int column = 1; column <= gridColumns; ++column) {
            // Each box is inset by a pixel and drawn 3 pixels narrower than the pitch, so
            // neighbouring cells keep a visible gap.
            const QRect box(margin + (column - 1) * cell + 1, margin + (row - 1) * cell + 1, cell - 3,
                            cell - 3);
            // Marked cells form a rectangle from the top left: every cell with row ≤ m_rows and
            // column ≤ m_columns.
            const bool marked = row <= m_rows && column <= m_columns;
            painter.fillRect(box,
                             marked ? palette().highlight().color().lighter(150) : palette().base().color());
            painter.setPen(marked ? palette().highlight().color() : palette().mid().color());
            painter.drawRect(box);
        }
    }
    const QString caption =
        m_rows > 0 ? QStringLiteral("%1 行 × %2 列").arg(m_rows).arg(m_columns) : QStringLiteral("插入表格");
    painter.setPen(palette().text().color());
    // The caption line starts one margin below the grid's last pixel row: bottom() is 6+144−1 =
    // 149, so it starts at y = 155.
    painter.drawText(QRect(margin, gridRect().bottom() + margin, gridRect().width(), fontMetrics().height()),
                     Qt::AlignCenter, caption);
}

void TableGridPicker::mouseMoveEvent(QMouseEvent* event)
{
    // Moving over a gap or outside the grid keeps the last mark; only leaving the widget clears
    // it.
    const QPoint at = cellAt(event->position().toPoint());
    if (!at.isNull())
        mark(at.y(), at.x());
}

void TableGridPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = cellAt(event->position().toPoint());
    // A release outside the grid picks nothing, even with a mark shown.
    if (at.isNull())
        return;
    mark(at.y(), at.x());
    emit picked(m_rows, m_columns);
}

void TableGridPicker::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys start from 1 × 1 when nothing is marked. Right and Down add a step only to a
    // dimension that was already marked. Example: with nothing marked, Right marks 1 × 1 and the
    // next Right marks 1 × 2. Rows stay within 1..8 and columns within 1..10.
    const int rows = qMax(m_rows, 1);
    const int columns = qMax(m_columns, 1);
    switch (event->key()) {
    case Qt::Key_Right: mark(rows, qMin(columns + (m_columns > 0 ? 1 : 0), gridColumns)); break;
    case Qt::Key_Left: mark(rows, qMax(columns - 1, 1)); break;
    case Qt::Key_Down: mark(qMin(rows + (m_rows > 0 ? 1 : 0), gridRows), columns); break;
    case Qt::Key_Up: mark(qMax(rows - 1, 1), columns); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_rows > 0)
            emit picked(m_rows, m_columns);
        break;
    // Other keys go to QWidget, which closes a popup on the cancel key sequence and otherwise
    // ignores the event so the parent can take it. The early return keeps them out of the switch's
    // handled path.
    default: QWidget::keyPressEvent(event); return;
    }
}

void TableGridPicker::leaveEvent(QEvent*)
{
    // Clearing the mark puts the caption back to 插入表格.
    mark(0, 0);
}
