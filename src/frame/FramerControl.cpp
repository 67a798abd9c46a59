/*
 * A composite widget that shows one OfficeDocument at a time. It stacks, top to bottom, a menu bar
 * (hidden at first), a toolbar, a read-only hint bar, the DocumentView and a status bar with the
 * page count and a zoom box. The frame owns the document through m_document and lends the raw
 * pointer to the view, so the view is always cleared or switched before an old document is
 * deleted. Save and page-setup requests from the view and from FrameCommands pass through
 * runCommand. readyToShow keeps one deferred request in m_waiting while the DocumentEngine starts,
 * and engineStarted runs it.
 */
#include "frame/FramerControl.h"

#include "common/CommandGuard.h"
#include "frame/DocumentEngine.h"
#include "frame/DocumentView.h"
#include "frame/FrameCommands.h"
#include "frame/OfficeDocument.h"
#include "frame/PageSetupDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// FieldCommand compares the command against these two exact strings; any other command string
// makes it return false.
const QString markCommand = QStringLiteral("::GETMARK::");
const QString writeCommand = QStringLiteral(" ");
// The only dialog kind ShowDocumentDialog acts on; the page-setup command of FrameCommands passes
// it too.
constexpr int pageSetupKind = 5;
// Used both as the label of the fit-width list item and as typed text that zoomTyped accepts as a
// request to fit the width.
const QString fitWidthText = QStringLiteral("适合宽度");
const QString startingNotice = QStringLiteral("正在启动文档引擎…");

// Rounds to a whole percent, e.g. 1.234 gives "123%". zoomTyped compares typed text against this
// same format, so display and comparison must keep matching.
QString percentText(double zoom)
{
    return QStringLiteral("%1%").arg(qRound(zoom * 100));
}

} // namespace

// The initializers run in member declaration order, which the header keeps as view, commands, menu
// bar, toolbar. FrameCommands needs the view, and both bars are built by FrameCommands, so
// reordering those members would pass null pointers.
TFramerControl::TFramerControl(QWidget* parent)
    : QWidget(parent)
    , m_view(new DocumentView(this))
    , m_commands(new FrameCommands(m_view, this))
    , m_menuBar(m_commands->createMenuBar(this))
    , m_toolBar(m_commands->createToolBar(this))
    , m_readOnlyBar(new QLabel(this))
{
    m_view->setObjectName(QStringLiteral("DocumentView"));
    m_menuBar->setObjectName(QStringLiteral("FrameMenuBar"));
    m_toolBar->setObjectName(QStringLiteral("FrameToolBar"));
    m_readOnlyBar->setObjectName(QStringLiteral("ReadOnlyBar"));
    m_readOnlyBar->setWordWrap(true);
    m_readOnlyBar->setContentsMargins(6, 3, 6, 3);
    // Without auto-fill the Window colour of the palette would not be painted behind the label.
    m_readOnlyBar->setAutoFillBackground(true);
    QPalette information = m_readOnlyBar->palette();
    information.setColor(QPalette::Window, QColor(255, 244, 206));
    information.setColor(QPalette::WindowText, QColor(92, 64, 0));
    m_readOnlyBar->setPalette(information);
    // The bar stays hidden until setReadOnly shows it with a non-empty hint.
    m_readOnlyBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_menuBar);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_readOnlyBar);
    // Stretch factor 1 gives all spare height to the document view; the bars keep their size hint.
    layout->addWidget(m_view, 1);
    layout->addWidget(createStatusBar());
    m_menuBar->hide();
    // Focusing the frame puts the keyboard focus into the document view.
    setFocusProxy(m_view);

    // Both save sources end in saveRequested, so the read-only check and the save handler apply to
    // each of them.
    connect(m_view, &DocumentView::saveRequested, this, &TFramerControl::saveRequested);
    connect(m_view, &DocumentView::edited, this, &TFramerControl::documentEdited);
    connect(m_commands, &FrameCommands::saveTriggered, this, &TFramerControl::saveRequested);
    connect(m_commands, &FrameCommands::pageSetupTriggered, this,
            [this] { runCommand([this] { ShowDocumentDialog(pageSetupKind); }); });
}

// Runs inside the constructor after m_view exists; m_pageState and m_zoom stay null until it has
// run.
QWidget* TFramerControl::createStatusBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("FrameStatusBar"));
    m_pageState = new QLabel(bar);
    m_pageState->setObjectName(QStringLiteral("PageState"));
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("ZoomBox"));
    m_zoom->setEditable(true);
    // Typed values are never added as items; zoomTyped applies them instead.
    m_zoom->setInsertPolicy(QComboBox::NoInsert);
    m_zoom->setToolTip(QStringLiteral("显示比例"));
    // Item data holds the zoom factor, e.g. 125 stores 1.25. The fit-width item stores 0.0, which
    // the activated handler reads as "fit to width".
    for (const int percent : {50, 75, 100, 125, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_zoom->addItem(fitWidthText, 0.0);
    m_zoom->setMinimumContentsLength(6);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 1, 6, 1);
    row->addWidget(m_pageState);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("显示比例："), bar));
    row->addWidget(m_zoom);

    // A choice from the list; typed percentages when the box loses the focus or on Enter.
    connect(m_zoom, &QComboBox::activated, this, [this](int index) {
        // Any non-positive factor selects fit-to-width. Only the fit-width item has such a factor.
        const double zoom = m_zoom->itemData(index).toDouble();
        if (zoom > 0)
            m_view->setZoom(zoom);
        else
            m_view->fitToWidth();
        showZoom();
        // Focus goes back to the view only when there is a document to type into.
        if (m_document)
            m_view->setFocus();
    });
    connect(m_zoom->lineEdit(), &QLineEdit::editingFinished, this, &TFramerControl::zoomTyped);
    connect(m_view, &DocumentView::zoomChanged, this, &TFramerControl::showZoom);
    connect(m_view, &DocumentView::pagesChanged, this, &TFramerControl::showPages);
    showZoom();
    showPages();
    return bar;
}

// The blocker keeps the combo from emitting its own signals while it is being reset. With the
// index cleared, the edit text shows the view's actual zoom, e.g. "83%" after fitting the width,
// rather than an item label.
void TFramerControl::showZoom()
{
    const QSignalBlocker blocker(m_zoom);
    m_zoom->setCurrentIndex(-1);
    m_zoom->setEditText(percentText(m_view->zoom()));
    m_zoom->setToolTip(m_view->fitsWidth() ? QStringLiteral("显示比例：%1").arg(fitWidthText)
                                           : QStringLiteral("显示比例"));
}

// editingFinished also fires after a choice from the list, so text equal to the current zoom
// returns early. Example: " 150 % " is trimmed to "150 %", has the "%" removed and parses to 150,
// which sets 1.5. Text that does not parse, or that is zero or negative, leaves the zoom
// unchanged, and showZoom restores the displayed text.
void TFramerControl::zoomTyped()
{
    const QString text = m_zoom->currentText().trimmed();
    if (text == percentText(m_view->zoom()))
        return; // unchanged, as after a choice from the list
    if (text == fitWidthText) {
        m_view->fitToWidth();
    } else {
        QString digits = text;
        digits.remove(u'%');
        bool ok = false;
        const double percent = digits.trimmed().toDouble(&ok);
        if (ok && percent > 0)
            m_view->setZoom(percent / 100);
    }
    showZoom();
}

void TFramerControl::showPages()
{
    // With no pages the label is emptied instead of showing "page 0 of 0".
    const int count = m_view->pageCount();
    m_pageState->setText(
        count > 0 ? QStringLiteral("第 %1 页，共 %2 页").arg(m_view->currentPage()).arg(count) : QString());
}

TFramerControl::~TFramerControl()
{
    // The child view outlives the members, because QWidget deletes children after member
    // destruction. Clearing it first keeps it from holding a pointer to the document that
    // m_document is about to delete.
    m_view->setDocument(nullptr);
}

void TFramerControl::showDocument(std::unique_ptr<OfficeDocument> document)
{
    // The view switches before the move assignment deletes any previous document. With nullptr
    // this empties the view and frees the old document.
    m_view->setDocument(document.get());
    m_document = std::move(document);
    m_commands->documentChanged();
}

void TFramerControl::OpenDocument(const QString& path)
{
    // The old document is closed before the new one is built. If the OfficeDocument constructor
    // throws, the frame is left empty, not showing the old file.
    CloseDocument();
    showDocument(std::make_unique<OfficeDocument>(path));
}

void TFramerControl::showLoaded(std::unique_ptr<OfficeDocument> document)
{
    CloseDocument();
    showDocument(std::move(document));
}

std::unique_ptr<OfficeDocument> TFramerControl::takeDocument()
{
    // A deferred request from readyToShow would otherwise still run once the engine starts.
    cancelWaiting();
    if (!m_document)
        return nullptr;
    m_view->setDocument(nullptr);
    std::unique_ptr<OfficeDocument> document = std::move(m_document);
    m_commands->documentChanged();
    return document;
}

// While the engine starts, each call replaces m_waiting, so only the last request survives. The
// whenStarted hook is registered once, guarded by m_watchingStart. When the engine is not
// starting, any stored request is dropped. The result is true if the engine is running or was
// never started in the background, and false after a failed background start, which shows the
// engine's failure text as the notice.
bool TFramerControl::readyToShow(std::function<void()> later)
{
    DocumentEngine& engine = DocumentEngine::instance();
    if (engine.isStarting()) {
        if (!m_watchingStart) {
            m_watchingStart = true;
            engine.whenStarted(this, [this] { engineStarted(); });
        }
        m_waiting = std::move(later);
        m_view->setNotice(startingNotice, true);
        return false;
    }
    cancelWaiting();
    if (engine.isStarted() || !engine.wasStartedInBackground())
        return true;
    m_view->setNotice(engine.failure(), false);
    return false;
}

void TFramerControl::cancelWaiting()
{
    m_waiting = nullptr;
    // Clears both the starting notice and a failure notice.
    m_view->setNotice({}, false);
}

void TFramerControl::engineStarted()
{
    m_watchingStart = false;
    // m_waiting is emptied before the request runs, so a readyToShow made by that request can
    // store a new one without being overwritten.
    const std::function<void()> later = std::exchange(m_waiting, nullptr);
    m_view->setNotice({}, false);
    if (later)
        runCommand(later);
}

void TFramerControl::SaveDocument()
{
    if (m_document)
        m_document->save();
}

void TFramerControl::saveRequested()
{
    // Blocks only user-triggered saves; SaveDocument called from code still writes.
    if (m_readOnly)
        return;
    runCommand([this] { m_saveHandler ? m_saveHandler() : SaveDocument(); });
}

void TFramerControl::CloseDocument()
{
    cancelWaiting();
    if (m_document)
        showDocument(nullptr);
}

void TFramerControl::ShowDocumentDialog(int kind)
{
    if (kind != pageSetupKind || !m_document || m_readOnly)
        return;
    PageSetupDialog dialog(m_document->pageSetup(), this);
    // The document is checked again after the modal loop, because it may have been closed
    // meanwhile. Accepting without a change leaves the page style untouched.
    if (dialog.exec() == QDialog::Accepted && m_document && dialog.setup() != m_document->pageSetup())
        m_document->setPageSetup(dialog.setup());
}

bool TFramerControl::FieldCommand(const QString& name, const QString& value, const QString& command)
{
    if (!m_document)
        return false;
    if (command == markCommand)
        return m_document->gotoBookmark(name);
    if (command == writeCommand)
        return m_document->setBookmarkText(name, value);
    return false;
}

// The mode and the three numbers are ignored.
bool TFramerControl::SetFrameMode(int)
{
    return m_document != nullptr;
}

bool TFramerControl::PrepareDocument(int, int, int)
{
    return m_document != nullptr;
}

// The position argument is ignored; the file goes in at the caret, and errors from insertFile
// propagate.
bool TFramerControl::InsertDocumentFile(const QString& path, int)
{
    if (!m_document)
        return false;
    m_document->insertFile(path);
    return true;
}

// The format argument is ignored; OfficeDocument::saveAs picks the filter from the file extension.
int TFramerControl::SaveDocumentAs(const QString& path, int)
{
    if (m_document)
        m_document->saveAs(path);
    return 0;
}

bool TFramerControl::Menubar() const
{
    // isHidden reflects the setting even while the frame itself is not on screen, where isVisible
    // would report false.
    return !m_menuBar->isHidden();
}

void TFramerControl::setMenubar(bool shown)
{
    m_menuBar->setVisible(shown);
}

void TFramerControl::addFileMenuAction(QAction* action)
{
    // Takes the menu of the first action on the menu bar as the file menu.
    QMenu* file = m_menuBar->actions().constFirst()->menu();
    file->addSeparator();
    file->addAction(action);
}

bool TFramerControl::Toolbars() const
{
    return !m_toolBar->isHidden();
}

void TFramerControl::setToolbars(bool shown)
{
    m_toolBar->setVisible(shown);
}

QString TFramerControl::DocumentPath() const
{
    return m_document ? m_document->path() : QString();
}

bool TFramerControl::DocumentModified() const
{
    return m_document && m_document->isModified();
}

void TFramerControl::setDocumentModified(bool modified)
{
    if (m_document)
        m_document->setModified(modified);
}

void TFramerControl::setReadOnly(bool readOnly, const QString& hint)
{
    m_readOnly = readOnly;
    m_view->setReadOnly(readOnly);
    m_commands->setReadOnly(readOnly);
    // The hint is kept only while read-only, and the bar is shown only when that hint is
    // non-empty.
    m_readOnlyBar->setText(readOnly ? hint : QString());
    m_readOnlyBar->setVisible(readOnly && !hint.isEmpty());
}
