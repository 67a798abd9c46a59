#include "frame/DocumentView.h"

#include "frame/CommentNotes.h"
#include "frame/LokInput.h"
#include "frame/OfficeDocument.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QApplication>
#include <QCache>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <list>

namespace {

constexpr int tileSize = 256;        // pixels
constexpr double twipsPerPixel = 15; // at 96 dpi and zoom 1
constexpr double minZoom = 0.25;
constexpr double maxZoom = 4.0;
constexpr int pageMargin = 12; // pixels around the pages when fitting the width
constexpr const char* rtfType = "text/rtf";
constexpr int busyDots = 12; // the busy indicator: a ring of dots, one of them lit
constexpr int busyInterval = 80;
constexpr int busyRadius = 14;
// Documents shown before whose first screen of tiles is remembered.
constexpr int rememberedDocuments = 4;

// Who a key belongs to while the document has the focus. The document's keys go to
// it before any shortcut of the windows around it (Ctrl+X cuts here and exits
// elsewhere); the window's never reach the engine; any other key goes to a window
// shortcut when there is one and to the engine otherwise.
enum class KeyOwner { Document, Window, Either };

constexpr int typedKey = -1; // any key that types a character

struct KeyRule {
    KeyOwner owner;
    Qt::KeyboardModifiers modifiers; // exactly these; with Shift too when orShift
    bool orShift;
    QList<int> keys;
};

// clang-format off
const QList<KeyRule> keyTable = {
    // Typing, moving, selecting, deleting, new lines and paragraphs.
    {KeyOwner::Document, Qt::NoModifier, true,
     {typedKey, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
      Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab,
      Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert, Qt::Key_Escape, Qt::Key_Space}},
    // By words and to the ends of the document; Ctrl+Enter breaks the page.
    {KeyOwner::Document, Qt::ControlModifier, true,
     {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
      Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter}},
    // Cut, copy, paste, undo, redo, select all, save, find; bold, italic, underline;
    // left, centred, right, justified; font size down and up.
    {KeyOwner::Document, Qt::ControlModifier, false,
     {Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_Z, Qt::Key_Y, Qt::Key_A, Qt::Key_S, Qt::Key_F,
      Qt::Key_B, Qt::Key_I, Qt::Key_U, Qt::Key_L, Qt::Key_E, Qt::Key_R, Qt::Key_J,
      Qt::Key_BracketLeft, Qt::Key_BracketRight}},
    {KeyOwner::Document, Qt::ControlModifier | Qt::ShiftModifier, false, {Qt::Key_Z}},
    // New, open, print, quit and close belong to the program, not to the document.
    {KeyOwner::Window, Qt::ControlModifier, false,
     {Qt::Key_N, Qt::Key_O, Qt::Key_P, Qt::Key_Q, Qt::Key_W, Qt::Key_F4}},
    // F6 and Shift+F6 lead to the window's other panes.
    {KeyOwner::Window, Qt::NoModifier, false, {Qt::Key_F6}},
    {KeyOwner::Window, Qt::ShiftModifier, false, {Qt::Key_F6}},
    // The main window's menus: 文件, 编辑, 资源, 窗口, 帮助.
    {KeyOwner::Window, Qt::AltModifier, false, {Qt::Key_F, Qt::Key_E, Qt::Key_S, Qt::Key_W, Qt::Key_H}},
};
// clang-format on

KeyOwner keyOwner(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QString text = event->text();
    const bool types = !text.isEmpty() && text.at(0).isPrint();
    for (const KeyRule& rule : keyTable) {
        if (modifiers != rule.modifiers &&
            !(rule.orShift && modifiers == (rule.modifiers | Qt::ShiftModifier)))
            continue;
        if (rule.keys.contains(event->key()) || (types && rule.keys.contains(typedKey)))
            return rule.owner;
    }
    return KeyOwner::Either;
}

// "x, y, w, h; x, y, w, h", or a JSON object whose "rectangle" holds one.
QList<QRect> parseRectangles(const QByteArray& payload)
{
    QByteArray text = payload;
    if (text.startsWith('{'))
        text =
            QJsonDocument::fromJson(payload).object().value(QStringLiteral("rectangle")).toString().toUtf8();
    QList<QRect> rectangles;
    for (const QByteArray& part : text.split(';')) {
        const QList<QByteArray> values = part.split(',');
        if (values.size() >= 4) {
            rectangles << QRect(values[0].trimmed().toInt(), values[1].trimmed().toInt(),
                                values[2].trimmed().toInt(), values[3].trimmed().toInt());
        }
    }
    return rectangles;
}

quint64 tileKey(int column, int row)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

} // namespace

// What the view showed of a document shown before: when it comes back unchanged
// at the same zoom, its first screen is painted without asking the engine.
struct DocumentView::ShownBefore {
    QPointer<OfficeDocument> document;
    double zoom = 0;
    QSize documentTwips;
    QHash<quint64, QImage> tiles;
    QRect caret;
    bool caretVisible = true;
    QList<QRect> selection;
    QMetaObject::Connection changes; // forgets all when the engine repaints any of it
};

struct DocumentView::Private {
    QPointer<OfficeDocument> document;
    QSize documentTwips;
    double zoom = 1.0;
    bool fitWidth = true;
    QCache<quint64, QImage> tiles{64 * 1024 * 1024}; // cost in bytes
    QRect caret;                                     // twips
    bool caretVisible = false;
    bool caretBlinkOn = true;
    QTimer caretBlink;
    QList<QRect> selection; // twips
    QList<QRect> pages;     // twips
    CommentNotes notes;
    QTimer notesRead; // once after a burst of comment and layout news
    // And again when the burst is over, twice: the engine places its comments on its own
    // time and says nothing when it has, so the first answers may have the old places.
    QTimer notesSettled;
    QTimer notesLate;

    void readNotesSoon()
    {
        notesRead.start();
        notesSettled.start();
        notesLate.start();
    }
    int currentPage = 0;
    bool followCaret = false;
    int clickCount = 1;
    bool readOnly = false;
    QMetaObject::Connection engineConnection;
    QString notice;
    QTimer busyTurn; // moves the busy indicator
    int busyStep = 0;

    std::list<ShownBefore> shownBefore; // most recent first

    double scale() const { return zoom / twipsPerPixel; }
};

DocumentView::DocumentView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , d(std::make_unique<Private>())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(40);
    d->notesRead.setSingleShot(true);
    d->notesRead.setInterval(0);
    connect(&d->notesRead, &QTimer::timeout, this, &DocumentView::readNotes);
    d->notesSettled.setSingleShot(true);
    d->notesSettled.setInterval(400);
    connect(&d->notesSettled, &QTimer::timeout, this, &DocumentView::readNotes);
    d->notesLate.setSingleShot(true);
    d->notesLate.setInterval(1500);
    connect(&d->notesLate, &QTimer::timeout, this, &DocumentView::readNotes);
    // The view follows the caret from a key on, until the user scrolls or clicks.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { d->followCaret = false; });
    d->caretBlink.setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2
                                                                  : 500);
    connect(&d->caretBlink, &QTimer::timeout, this, [this] {
        d->caretBlinkOn = !d->caretBlinkOn;
        viewport()->update(toView(d->caret).adjusted(-2, -2, 2, 2));
    });
    d->busyTurn.setInterval(busyInterval);
    connect(&d->busyTurn, &QTimer::timeout, this, [this] {
        d->busyStep = (d->busyStep + 1) % busyDots;
        viewport()->update();
    });
}

DocumentView::~DocumentView() = default;

OfficeDocument* DocumentView::document() const
{
    return d->document;
}

void DocumentView::rememberShown()
{
    for (auto entry = d->shownBefore.begin(); entry != d->shownBefore.end();) {
        if (!entry->document || entry->document == d->document) {
            disconnect(entry->changes);
            entry = d->shownBefore.erase(entry);
        } else {
            ++entry;
        }
    }
    if (!d->document)
        return;
    ShownBefore shown{d->document, d->zoom,         d->documentTwips, {},
                      d->caret,    d->caretVisible, d->selection,     {}};
    // The rows a view scrolled to the top shows.
    const int lastRow = viewport()->height() / tileSize;
    for (const quint64 key : d->tiles.keys()) {
        if (int(key >> 32) <= lastRow)
            shown.tiles.insert(key, *d->tiles.object(key));
    }
    remember(std::move(shown));
}

void DocumentView::remember(ShownBefore shown)
{
    OfficeDocument* document = shown.document;
    shown.changes = connect(document, &OfficeDocument::engineEvent, this, [this, document](int type) {
        if (type != LOK_CALLBACK_INVALIDATE_TILES)
            return;
        for (auto entry = d->shownBefore.begin(); entry != d->shownBefore.end(); ++entry) {
            if (entry->document == document) {
                disconnect(entry->changes);
                d->shownBefore.erase(entry);
                return;
            }
        }
    });
    d->shownBefore.push_front(std::move(shown));
    while (int(d->shownBefore.size()) > rememberedDocuments) {
        disconnect(d->shownBefore.back().changes);
        d->shownBefore.pop_back();
    }
}

void DocumentView::prepare(OfficeDocument* document)
{
    if (!document || document == d->document)
        return;
    long width = 0;
    long height = 0;
    document->lok().getDocumentSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    ShownBefore shown{document,
                      d->fitWidth ? fitZoom(int(width)) : d->zoom,
                      QSize(int(width), int(height)),
                      {},
                      {},
                      true,
                      {},
                      {}};
    for (const ShownBefore& before : d->shownBefore) {
        if (before.document == document && qFuzzyCompare(before.zoom, shown.zoom) &&
            before.documentTwips == shown.documentTwips)
            return;
    }
    const double scale = shown.zoom / twipsPerPixel;
    const double tileTwips = tileSize / scale;
    const int lastRow = qMin(viewport()->height(), int(height * scale)) / tileSize;
    const int lastColumn =
        qMin(viewport()->width() + horizontalScrollBar()->value(), int(width * scale)) / tileSize;
    for (int row = 0; row <= lastRow; ++row) {
        for (int column = 0; column <= lastColumn; ++column) {
            QImage tile(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
            tile.fill(palette().color(QPalette::Dark));
            document->lok().paintTile(tile.bits(), tileSize, tileSize, long(column * tileTwips),
                                      long(row * tileTwips), long(tileTwips), long(tileTwips));
            shown.tiles.insert(tileKey(column, row), tile);
        }
    }
    remember(std::move(shown));
}

void DocumentView::restoreShown()
{
    const auto entry =
        std::find_if(d->shownBefore.begin(), d->shownBefore.end(),
                     [this](const ShownBefore& shown) { return shown.document == d->document; });
    if (entry == d->shownBefore.end())
        return;
    if (qFuzzyCompare(entry->zoom, d->zoom) && entry->documentTwips == d->documentTwips) {
        for (auto tile = entry->tiles.cbegin(); tile != entry->tiles.cend(); ++tile)
            d->tiles.insert(tile.key(), new QImage(tile.value()), int(tile.value().sizeInBytes()));
        d->caret = entry->caret;
        d->caretVisible = entry->caretVisible;
        d->selection = entry->selection;
    }
    disconnect(entry->changes);
    d->shownBefore.erase(entry);
}

void DocumentView::setDocument(OfficeDocument* document)
{
    rememberShown();
    disconnect(d->engineConnection);
    d->document = document;
    d->tiles.clear();
    d->caret = {};
    d->followCaret = false;
    d->caretVisible = true; // until the engine says otherwise
    d->selection.clear();
    d->documentTwips = {};
    d->notes.setNotes({});
    if (document) {
        d->engineConnection =
            connect(document, &OfficeDocument::engineEvent, this, &DocumentView::onEngineEvent);
        updateDocumentSize();
        verticalScrollBar()->setValue(0);
        restoreShown();
        d->readNotesSoon();
    } else {
        updateScrollBars();
    }
    updatePages();
    viewport()->update();
}

void DocumentView::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
    // The input method follows ImEnabled.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

bool DocumentView::isReadOnly() const
{
    return d->readOnly;
}

void DocumentView::setNotice(const QString& text, bool busy)
{
    d->notice = text;
    if (busy && !text.isEmpty())
        d->busyTurn.start();
    else
        d->busyTurn.stop();
    viewport()->update();
}

const QString& DocumentView::notice() const
{
    return d->notice;
}

bool DocumentView::isBusy() const
{
    return d->busyTurn.isActive();
}

void DocumentView::paintNotice(QPainter& painter)
{
    if (d->notice.isEmpty())
        return;
    QRect area = viewport()->rect().adjusted(24, 0, -24, 0);
    if (isBusy()) {
        const QPoint centre(area.center().x(), area.center().y() - 2 * busyRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot < busyDots; ++dot) {
            // The lit dot goes round; those behind it fade.
            const int behind = (d->busyStep - dot + busyDots) % busyDots;
            QColor colour = palette().color(QPalette::Light);
            colour.setAlphaF(1.0 - 0.07 * behind);
            painter.setBrush(colour);
            const double angle = 2 * M_PI * dot / busyDots;
            painter.drawEllipse(
                QPointF(centre.x() + busyRadius * std::cos(angle), centre.y() + busyRadius * std::sin(angle)),
                2.5, 2.5);
        }
        area.setTop(centre.y() + 2 * busyRadius);
    } else {
        area.setTop(area.center().y() - 2 * busyRadius);
    }
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, d->notice);
}

double DocumentView::zoom() const
{
    return d->zoom;
}

void DocumentView::setZoom(double zoom)
{
    const bool wasFitting = d->fitWidth;
    d->fitWidth = false;
    zoom = qBound(minZoom, zoom, maxZoom);
    if (qFuzzyCompare(zoom, d->zoom)) {
        if (wasFitting)
            emit zoomChanged();
        return;
    }
    // Keep the point at the top of the view where it is in the document.
    const double top = verticalScrollBar()->value() / d->scale();
    d->zoom = zoom;
    d->tiles.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(int(top * d->scale()));
    viewport()->update();
    updateCurrentPage();
    emit zoomChanged();
}

void DocumentView::fitToWidth()
{
    const bool wasFitting = d->fitWidth;
    d->fitWidth = true;
    if (d->documentTwips.width() <= 0) {
        if (!wasFitting)
            emit zoomChanged();
        return;
    }
    const double zoom = fitZoom(d->documentTwips.width());
    const bool changed = !qFuzzyCompare(zoom, d->zoom);
    if (changed) {
        d->zoom = zoom;
        d->tiles.clear();
    }
    updateScrollBars();
    viewport()->update();
    updateCurrentPage();
    if (changed || !wasFitting)
        emit zoomChanged();
}

double DocumentView::fitZoom(int twipsWide) const
{
    const double available = qMax(100, viewport()->width() - 2 * pageMargin);
    return qBound(minZoom, available * twipsPerPixel / twipsWide, maxZoom);
}

bool DocumentView::fitsWidth() const
{
    return d->fitWidth;
}

int DocumentView::currentPage() const
{
    return d->currentPage;
}

int DocumentView::pageCount() const
{
    return int(d->pages.size());
}

// The engine lays the pages out one below the other; their rectangles give the count
// and, against the view, the page being read.
void DocumentView::readNotes()
{
    if (!d->document)
        return;
    char* values = d->document->lok().getCommandValues(".uno:ViewAnnotations");
    d->notes.setNotes(CommentNotes::parse(QByteArray(values ? values : "")));
    free(values);
    viewport()->update();
}

void DocumentView::updatePages()
{
    QList<QRect> pages;
    if (d->document) {
        char* rectangles = d->document->lok().getPartPageRectangles();
        pages = parseRectangles(QByteArray(rectangles ? rectangles : ""));
        free(rectangles);
    }
    if (pages.size() != d->pages.size())
        d->currentPage = -1; // reported below in any case
    d->pages = pages;
    updateCurrentPage();
}

void DocumentView::updateCurrentPage()
{
    int page = 0;
    if (!d->pages.isEmpty() && d->scale() > 0) {
        // The caret's page while the caret is in view, as a writer reads it; otherwise
        // the page at the middle of the view. In the gap between two, the lower one.
        const QRect caret = toView(d->caret);
        const double at = !d->caret.isNull() && viewport()->rect().contains(caret.center())
                              ? d->caret.center().y()
                              : (verticalScrollBar()->value() + viewport()->height() / 2.0) / d->scale();
        page = int(d->pages.size());
        for (qsizetype i = 0; i < d->pages.size(); ++i) {
            if (at < d->pages[i].bottom()) {
                page = int(i) + 1;
                break;
            }
        }
    }
    if (page == d->currentPage)
        return;
    d->currentPage = page;
    emit pagesChanged();
}

void DocumentView::updateDocumentSize()
{
    long width = 0;
    long height = 0;
    if (d->document)
        d->document->lok().getDocumentSize(&width, &height);
    d->documentTwips = QSize(int(width), int(height));
    if (d->fitWidth)
        fitToWidth();
    else
        updateScrollBars();
}

void DocumentView::updateScrollBars()
{
    const QSize content(int(d->documentTwips.width() * d->scale()),
                        int(d->documentTwips.height() * d->scale()));
    const QSize visible = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, content.width() - visible.width()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setRange(0, qMax(0, content.height() - visible.height()));
    verticalScrollBar()->setPageStep(visible.height());
    if (d->document && d->scale() > 0) {
        const QPoint origin = documentOrigin();
        d->document->lok().setClientVisibleArea(int(-origin.x() / d->scale()), int(-origin.y() / d->scale()),
                                                int(visible.width() / d->scale()),
                                                int(visible.height() / d->scale()));
        const int tileTwips = int(tileSize / d->scale());
        d->document->lok().setClientZoom(tileSize, tileSize, tileTwips, tileTwips);
    }
}

// Where the document's top-left corner is in the viewport: centred while it is
// narrower than the view, otherwise scrolled.
QPoint DocumentView::documentOrigin() const
{
    const int contentWidth = int(d->documentTwips.width() * d->scale());
    const int x = contentWidth < viewport()->width() ? (viewport()->width() - contentWidth) / 2
                                                     : -horizontalScrollBar()->value();
    return QPoint(x, -verticalScrollBar()->value());
}

QRect DocumentView::caretRect() const
{
    return toView(d->caret);
}

QRect DocumentView::selectionRect() const
{
    QRect bounds;
    for (const QRect& rectangle : std::as_const(d->selection))
        bounds |= rectangle;
    return toView(bounds.isEmpty() ? d->caret : bounds);
}

QRect DocumentView::toView(const QRect& twips) const
{
    const double s = d->scale();
    const QPoint origin = documentOrigin();
    return QRect(origin.x() + int(twips.x() * s), origin.y() + int(twips.y() * s),
                 qMax(1, int(twips.width() * s)), qMax(1, int(twips.height() * s)));
}

QPoint DocumentView::toTwips(const QPointF& viewPos) const
{
    const QPoint origin = documentOrigin();
    return QPoint(int((viewPos.x() - origin.x()) / d->scale()), int((viewPos.y() - origin.y()) / d->scale()));
}

void DocumentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!d->document) {
        paintNotice(painter);
        return;
    }
    if (d->documentTwips.isEmpty())
        return;

    const QPoint origin = documentOrigin();
    const QRect content(origin, QSize(int(d->documentTwips.width() * d->scale()),
                                      int(d->documentTwips.height() * d->scale())));
    const QRect dirty = event->rect().intersected(content).translated(-origin);
    if (!dirty.isEmpty()) {
        const double tileTwips = tileSize / d->scale();
        for (int row = dirty.top() / tileSize; row <= dirty.bottom() / tileSize; ++row) {
            for (int column = dirty.left() / tileSize; column <= dirty.right() / tileSize; ++column) {
                QImage* tile = d->tiles.object(tileKey(column, row));
                if (!tile) {
                    tile = new QImage(tileSize, tileSize, QImage::Format_ARGB32_Premultiplied);
                    // The engine paints the pages only; the gaps keep what is here.
                    tile->fill(palette().color(QPalette::Dark));
                    d->document->lok().paintTile(tile->bits(), tileSize, tileSize, long(column * tileTwips),
                                                 long(row * tileTwips), long(tileTwips), long(tileTwips));
                    d->tiles.insert(tileKey(column, row), tile, int(tile->sizeInBytes()));
                }
                painter.drawImage(origin + QPoint(column * tileSize, row * tileSize), *tile);
            }
        }
    }

    if (!d->pages.isEmpty()) {
        int pagesRight = 0;
        for (const QRect& page : std::as_const(d->pages))
            pagesRight = qMax(pagesRight, page.right());
        d->notes.paint(
            painter, [this](const QRect& twips) { return toView(twips); }, pagesRight,
            d->documentTwips.width(), d->zoom);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(51, 119, 221, 80));
    for (const QRect& rectangle : std::as_const(d->selection))
        painter.drawRect(toView(rectangle));
    if (d->caretVisible && d->caretBlinkOn && hasFocus() && !d->caret.isNull()) {
        const QRect caret = toView(d->caret);
        painter.fillRect(QRect(caret.topLeft(), QSize(qMax(2, int(d->zoom * 1.5)), caret.height())),
                         Qt::black);
    }
}

void DocumentView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (d->fitWidth) {
        fitToWidth();
    } else {
        updateScrollBars();
        updateCurrentPage();
    }
}

void DocumentView::scrollContentsBy(int, int)
{
    updateScrollBars();
    viewport()->update();
    updateCurrentPage();
}

void DocumentView::onEngineEvent(int type, const QByteArray& payload)
{
    switch (type) {
    case LOK_CALLBACK_INVALIDATE_TILES: {
        // The engine does not say when a comment's anchor moves with the text around it.
        if (!d->notes.notes().isEmpty())
            d->readNotesSoon();
        const QList<QRect> areas = parseRectangles(payload);
        if (payload.startsWith("EMPTY") || areas.isEmpty()) {
            d->tiles.clear();
            viewport()->update();
            break;
        }
        const QRect twips = areas.first();
        const double s = d->scale();
        const QRect pixels(int(twips.x() * s), int(twips.y() * s), int(twips.width() * s) + 1,
                           int(twips.height() * s) + 1);
        for (int row = qMax(0, pixels.top() / tileSize); row <= pixels.bottom() / tileSize; ++row) {
            for (int column = qMax(0, pixels.left() / tileSize); column <= pixels.right() / tileSize;
                 ++column)
                d->tiles.remove(tileKey(column, row));
        }
        viewport()->update(pixels.translated(documentOrigin()));
        break;
    }
    case LOK_CALLBACK_COMMENT: d->readNotesSoon(); break;
    case LOK_CALLBACK_DOCUMENT_SIZE_CHANGED:
        updateDocumentSize();
        updatePages();
        d->readNotesSoon(); // the margin for comments comes and goes with them

        // A caret on a new page may come before the document's new size.
        if (d->followCaret)
            ensureCaretVisible();
        viewport()->update();
        break;
    case LOK_CALLBACK_INVALIDATE_VISIBLE_CURSOR: {
        const QList<QRect> caret = parseRectangles(payload);
        if (!caret.isEmpty()) {
            viewport()->update(toView(d->caret).adjusted(-4, -4, 4, 4));
            d->caret = caret.first();
            d->caretBlinkOn = true;
            viewport()->update(toView(d->caret).adjusted(-4, -4, 4, 4));
            if (d->followCaret)
                ensureCaretVisible();
            updateCurrentPage();
            emit selectionMoved();
        }
        break;
    }
    case LOK_CALLBACK_CURSOR_VISIBLE:
        d->caretVisible = payload == "true";
        viewport()->update();
        break;
    case LOK_CALLBACK_TEXT_SELECTION:
        d->selection = parseRectangles(payload);
        viewport()->update();
        emit selectionMoved();
        break;
    case LOK_CALLBACK_SEARCH_RESULT_SELECTION: {
        // The engine's search selects what it found but leaves the view where it was.
        const QJsonArray found = QJsonDocument::fromJson(payload)
                                     .object()
                                     .value(QStringLiteral("searchResultSelection"))
                                     .toArray();
        const QList<QRect> hit =
            found.isEmpty()
                ? QList<QRect>()
                : parseRectangles(
                      found.first().toObject().value(QStringLiteral("rectangles")).toString().toUtf8());
        if (!hit.isEmpty() && !viewport()->rect().contains(toView(hit.first()))) {
            const QRect shown = toView(hit.first());
            verticalScrollBar()->setValue(verticalScrollBar()->value() + shown.center().y() -
                                          viewport()->height() / 2);
            if (shown.left() < 0 || shown.right() > viewport()->width())
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() + shown.center().x() -
                                                viewport()->width() / 2);
        }
        break;
    }
    case LOK_CALLBACK_STATE_CHANGED: {
        const qsizetype equals = payload.indexOf('=');
        if (payload.startsWith(".uno:StatePageNumber="))
            updatePages(); // pages came or went
        if (payload.startsWith(".uno:") && equals > 0)
            emit commandStateChanged(payload.left(equals), payload.mid(equals + 1));
        break;
    }
    case LOK_CALLBACK_WINDOW: {
        // A dialog that slipped past the blocked commands would wait for an answer no
        // one can give: close it at once.
        const QJsonObject window = QJsonDocument::fromJson(payload).object();
        if (window.value(QStringLiteral("action")).toString() == QLatin1String("created") && d->document) {
            d->document->lok().postWindow(window.value(QStringLiteral("id")).toString().toUInt(),
                                          LOK_WINDOW_CLOSE);
        }
        break;
    }
    default: break;
    }
}

void DocumentView::ensureCaretVisible()
{
    const QRect caret = toView(d->caret);
    const int margin = 30;
    if (caret.top() < margin)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.top() - margin);
    else if (caret.bottom() > viewport()->height() - margin)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.bottom() - viewport()->height() +
                                      margin);
    if (caret.left() < 0 || caret.right() > viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + caret.center().x() -
                                        viewport()->width() / 2);
}

bool DocumentView::event(QEvent* event)
{
    // The keys the document keeps reach it before any shortcut of the windows around
    // it; every other key meets the windows' shortcuts first.
    if (event->type() == QEvent::ShortcutOverride && d->document &&
        keyOwner(static_cast<QKeyEvent*>(event)) == KeyOwner::Document) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool DocumentView::focusNextPrevChild(bool next)
{
    if (d->document)
        return false; // the key goes on to keyPressEvent and the engine
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void DocumentView::copy()
{
    if (!d->document)
        return;
    auto* data = new QMimeData;
    data->setText(d->document->selectedText());
    const QString html = d->document->selectedHtml();
    if (!html.isEmpty())
        data->setHtml(html);
    // RTF carries the formatting and, unlike HTML, knows whether the selection ends
    // with a paragraph: pasted back, it adds none of its own.
    char* usedType = nullptr;
    char* rtf = d->document->lok().getTextSelection(rtfType, &usedType);
    if (rtf && usedType && qstrcmp(usedType, rtfType) == 0 && *rtf)
        data->setData(QString::fromLatin1(rtfType), QByteArray(rtf));
    free(rtf);
    free(usedType);
    QGuiApplication::clipboard()->setMimeData(data);
}

void DocumentView::cut()
{
    if (!d->document || d->readOnly)
        return;
    copy();
    d->document->postCommand(".uno:Delete");
    emit edited();
}

void DocumentView::paste()
{
    if (!d->document || d->readOnly)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // The engine takes the forms it knows and picks the richest itself: RTF before
    // HTML (which would add a paragraph of its own) before plain text.
    QList<QByteArray> types;
    QList<QByteArray> contents;
    const QByteArray rtf = data->data(QString::fromLatin1(rtfType));
    if (!rtf.isEmpty()) {
        types << rtfType;
        contents << rtf;
    }
    if (data->hasHtml()) {
        types << "text/html";
        contents << data->html().toUtf8();
    }
    if (data->hasText()) {
        types << "text/plain;charset=utf-8";
        contents << data->text().toUtf8();
    }
    if (types.isEmpty())
        return;
    std::vector<const char*> typeNames;
    std::vector<size_t> sizes;
    std::vector<const char*> streams;
    for (qsizetype i = 0; i < types.size(); ++i) {
        typeNames.push_back(types[i].constData());
        sizes.push_back(size_t(contents[i].size()));
        streams.push_back(contents[i].constData());
    }
    lok::Document& lok = d->document->lok();
    if (!lok.setClipboard(typeNames.size(), typeNames.data(), sizes.data(), streams.data()))
        return;
    // Pasted by the engine's own key, so it comes after the keys sent before it
    // (moving the caret) rather than overtaking them.
    d->followCaret = true;
    const int ctrlV = LokInput::keyCode(Qt::Key_V, Qt::ControlModifier);
    lok.postKeyEvent(LOK_KEYEVENT_KEYINPUT, 'v', ctrlV);
    lok.postKeyEvent(LOK_KEYEVENT_KEYUP, 'v', ctrlV);
    emit edited();
}

void DocumentView::keyPressEvent(QKeyEvent* event)
{
    if (!d->document) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        // The frame's own find, also in a read-only document.
        emit findRequested();
    } else if (d->readOnly && !keyAllowed(event)) {
        // Nothing typed reaches a read-only document, Ctrl+S included.
    } else if (event->matches(QKeySequence::Save)) {
        emit saveRequested();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (keyOwner(event) == KeyOwner::Window) {
        // Reaches here only when no window shortcut took it.
    } else {
        d->followCaret = true;
        sendKey(event, LOK_KEYEVENT_KEYINPUT);
        emit edited();
    }
    event->accept();
}

void DocumentView::keyReleaseEvent(QKeyEvent* event)
{
    if (!d->document || event->matches(QKeySequence::Save) || event->matches(QKeySequence::Find) ||
        event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste) || keyOwner(event) == KeyOwner::Window ||
        (d->readOnly && !keyAllowed(event))) {
        QAbstractScrollArea::keyReleaseEvent(event);
        return;
    }
    sendKey(event, LOK_KEYEVENT_KEYUP);
    event->accept();
}

// Keys that look at a read-only document: moving, selecting, copying. Alt is left out:
// with it the arrows move paragraphs and resize table columns.
bool DocumentView::keyAllowed(const QKeyEvent* event) const
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::KeypadModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
    }
}

void DocumentView::sendKey(QKeyEvent* event, int type)
{
    lok::Document& lok = d->document->lok();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const QString text = event->text();
    if (!command && !text.isEmpty() && text.at(0).isPrint()) {
        // Typed text goes as characters, one UTF-16 unit at a time.
        for (const QChar c : text)
            lok.postKeyEvent(type, c.unicode(), 0);
        return;
    }
    const int code = LokInput::keyCode(event->key(), event->modifiers());
    if (code) {
        const int character = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? 13 : 0;
        lok.postKeyEvent(type, character, code);
    }
}

void DocumentView::inputMethodEvent(QInputMethodEvent* event)
{
    if (d->document && !d->readOnly && !event->commitString().isEmpty()) {
        const QByteArray text = event->commitString().toUtf8();
        d->followCaret = true;
        d->document->lok().postWindowExtTextInputEvent(0, LOK_EXT_TEXTINPUT, text.constData());
        d->document->lok().postWindowExtTextInputEvent(0, LOK_EXT_TEXTINPUT_END, text.constData());
        emit edited();
    }
    event->accept();
}

QVariant DocumentView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return toView(d->caret);
    if (query == Qt::ImEnabled)
        return d->document != nullptr && !d->readOnly;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void DocumentView::sendMouse(QMouseEvent* event, int type, int count)
{
    if (!d->document)
        return;
    const QPoint twips = toTwips(event->position());
    const Qt::MouseButtons buttons =
        type == LOK_MOUSEEVENT_MOUSEMOVE ? event->buttons() : Qt::MouseButtons(event->button());
    d->document->lok().postMouseEvent(type, twips.x(), twips.y(), count, LokInput::buttons(buttons),
                                      LokInput::modifiers(event->modifiers()));
}

void DocumentView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    d->followCaret = false;
    d->clickCount = 1;
    if (d->readOnly && d->document) {
        // The middle button pastes and the right one opens editing menus. A press
        // in the selection would start dragging the text elsewhere: a click there
        // first drops the selection, so the press starts a new one instead.
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint twips = toTwips(event->position());
        const bool inSelection = std::any_of(d->selection.cbegin(), d->selection.cend(),
                                             [&](const QRect& part) { return part.contains(twips); });
        if (inSelection) {
            sendMouse(event, LOK_MOUSEEVENT_MOUSEBUTTONDOWN, 1);
            sendMouse(event, LOK_MOUSEEVENT_MOUSEBUTTONUP, 1);
        }
    }
    sendMouse(event, LOK_MOUSEEVENT_MOUSEBUTTONDOWN, 1);
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (d->readOnly && event->button() != Qt::LeftButton)
        return;
    d->clickCount = 2;
    sendMouse(event, LOK_MOUSEEVENT_MOUSEBUTTONDOWN, 2);
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    if (d->readOnly && !(event->buttons() & Qt::LeftButton))
        return;
    if (event->buttons() != Qt::NoButton)
        sendMouse(event, LOK_MOUSEEVENT_MOUSEMOVE, 1);
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (d->readOnly && event->button() != Qt::LeftButton)
        return;
    sendMouse(event, LOK_MOUSEEVENT_MOUSEBUTTONUP, d->clickCount);
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            setZoom(d->zoom * std::pow(1.1, steps));
        event->accept();
        return;
    }
    d->followCaret = false;
    QAbstractScrollArea::wheelEvent(event);
}

void DocumentView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    d->caretBlinkOn = true;
    d->caretBlink.start();
    viewport()->update();
}

void DocumentView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    d->caretBlink.stop();
    viewport()->update();
}
