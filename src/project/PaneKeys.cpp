/*
 * F6 and Shift+F6 on a window move the focus through the panes its callback lists, counting only
 * those visible and enabled at the moment of the key press. The list is asked for again on each
 * press. Shift+F10 on an item view asks for its custom context menu at the current row.
 */
#include "project/PaneKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QShortcut>

PaneCycle::PaneCycle(QWidget* window, Panes panes)
    : QObject(window)
    , m_panes(std::move(panes))
{
    // There is one shortcut for each direction. Both sit on the window with the
    // WidgetWithChildrenShortcut context, so they fire wherever the focus is inside it.
    for (const bool forward : {true, false}) {
        auto* key =
            new QShortcut(forward ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), window);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, forward] { move(forward ? 1 : -1); });
    }
}

void PaneCycle::move(int step)
{
    QList<QWidget*> panes;
    for (QWidget* pane : m_panes())
        if (pane && pane->isVisible() && pane->isEnabled())
            panes << pane;
    if (panes.isEmpty())
        return;
    const QWidget* focused = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < panes.size() && at < 0; ++i)
        if (focused && (panes[i] == focused || panes[i]->isAncestorOf(focused)))
            at = i;
    // From outside every pane (a button, the splitter) F6 starts at the first one.
    const qsizetype count = panes.size();
    // The double modulo keeps the index in range for a backward step. With three panes and the
    // focus on the first, (0 - 1) % 3 is -1 in C++, and adding 3 gives 2, the last pane.
    const qsizetype target = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    panes[target]->setFocus(Qt::ShortcutFocusReason);
}

void bindContextMenuKey(QAbstractItemView* view)
{
    auto* key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), view);
    key->setContext(Qt::WidgetShortcut);
    QObject::connect(key, &QShortcut::activated, view, [view] {
        // Only views whose menu is served through customContextMenuRequested are answered; any
        // other view is left alone.
        if (view->contextMenuPolicy() != Qt::CustomContextMenu)
            return;
        // With no current row the rectangle is invalid, and the menu opens at the view's top-left
        // corner instead.
        const QRect row = view->visualRect(view->currentIndex());
        emit view->customContextMenuRequested(row.isValid() ? row.center() : QPoint(0, 0));
    });
}
