#pragma once

#include <QAbstractScrollArea>
#include <memory>

class OfficeDocument;
class QPainter;

// Shows one OfficeDocument and lets the user edit it: pages painted from cached tiles,
// scrolling, zoom (fit to width until the user zooms with Ctrl+wheel), caret and
// selection, keyboard and input-method text, mouse selection, and the system
// clipboard. Editing keys go to the document before any application shortcut.
class DocumentView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit DocumentView(QWidget* parent = nullptr);
    ~DocumentView() override;

    // Not owned; nullptr shows an empty frame.
    void setDocument(OfficeDocument* document);
    // Paints, at the zoom it would be shown at, the first screen of a document that is
    // likely to be shown soon, so that showing it then costs no painting. The tiles
    // are dropped when the engine repaints any part of the document meanwhile.
    void prepare(OfficeDocument* document);
    OfficeDocument* document() const;

    // Pixels per twip are zoom / 15 (96 dpi). Kept when another document is shown.
    double zoom() const;
    void setZoom(double zoom);
    void fitToWidth();
    // Whether the zoom follows the width of the view (until setZoom).
    bool fitsWidth() const;

    // The page being read (1-based): the caret's while it is in view, otherwise the one
    // in the middle of the view; and the number of pages. 0 and 0 without a document.
    int currentPage() const;
    int pageCount() const;

    // The caret in viewport coordinates.
    QRect caretRect() const;
    // What is selected (its bounding rectangle), or else the caret, in viewport coordinates.
    QRect selectionRect() const;

    void copy();
    void cut();
    void paste();

    // While read-only the document can be looked at, scrolled, selected and copied;
    // typing, input-method text, paste, cut, deleting and every other editing key do
    // nothing. Holds across documents until changed.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    // A line shown in the middle of the view while it has no document, with a moving
    // indicator when busy; empty for none.
    void setNotice(const QString& text, bool busy);
    const QString& notice() const;
    bool isBusy() const;

signals:
    // The zoom or the fitting to the width changed.
    void zoomChanged();
    // The current page or the number of pages changed.
    void pagesChanged();
    // Ctrl+S.
    void saveRequested();
    // Ctrl+F: the frame's find.
    void findRequested();
    // A command's state as the document reports it, such as ".uno:Bold" = "true".
    void commandStateChanged(const QByteArray& command, const QByteArray& value);
    // Typed, pasted, cut or committed input went to the document.
    void edited();
    // The caret or the selection moved (also to a found text the engine selected).
    void selectionMoved();

protected:
    bool event(QEvent* event) override;
    // Tab belongs to the document (a tab, the next table cell), not to moving focus.
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Private;
    struct ShownBefore;

    void onEngineEvent(int type, const QByteArray& payload);
    void rememberShown();
    void remember(ShownBefore shown);
    void restoreShown();
    double fitZoom(int twipsWide) const;
    void updateDocumentSize();
    void updatePages();
    void readNotes();
    void updateCurrentPage();
    void updateScrollBars();
    void ensureCaretVisible();
    void sendKey(QKeyEvent* event, int type);
    bool keyAllowed(const QKeyEvent* event) const;
    void sendMouse(QMouseEvent* event, int type, int count);
    QPoint documentOrigin() const;
    QRect toView(const QRect& twips) const;
    void paintNotice(QPainter& painter);
    QPoint toTwips(const QPointF& viewPos) const;

    std::unique_ptr<Private> d;
};
