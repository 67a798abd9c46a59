#pragma once

#include <QList>
#include <QObject>
#include <functional>

class QAbstractItemView;
class QWidget;

// F6 and Shift+F6 move the focus from pane to pane of a window, as Word and LibreOffice
// do; the document view hands these keys to the window, so they also lead out of it.
class PaneCycle : public QObject {
    Q_OBJECT

public:
    // The panes in their order, only those that can take the focus now.
    using Panes = std::function<QList<QWidget*>()>;

    PaneCycle(QWidget* window, Panes panes);

    void next() { move(1); }
    void previous() { move(-1); }

private:
    void move(int step);

    Panes m_panes;
};

// Shift+F10 opens a tree's context menu at its current row, as the Menu key does.
void bindContextMenuKey(QAbstractItemView* view);
