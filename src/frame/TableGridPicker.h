#pragma once

#include <QWidget>

// The grid of cells Word shows under 插入表格: moving over it marks rows × columns
// from the top left, a click picks them. Sits in a popup menu.
class TableGridPicker : public QWidget {
    Q_OBJECT

public:
    explicit TableGridPicker(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The marked size; 0 × 0 while nothing is marked.
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The cell at a point of the widget, as 1-based rows and columns.
    QPoint cellAt(const QPoint& position) const;
    // The centre of a cell, for the keyboard and for tests.
    QPoint cellCentre(int row, int column) const;

signals:
    void picked(int rows, int columns);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void mark(int rows, int columns);
    QRect gridRect() const;

    int m_rows = 0;
    int m_columns = 0;
};
