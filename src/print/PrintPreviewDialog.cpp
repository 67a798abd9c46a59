/*
 * Shows a PDF one page at a time in a QPdfView, with a toolbar for moving between pages and
 * setting the zoom. Every change ends in updateControls, whether it comes from the buttons, the
 * spin boxes, the view's signals or a viewport resize. updateControls rewrites the toolbar from
 * the view under QSignalBlockers, so the spin boxes' own signals do not feed back into goToPage or
 * zoomPercentChanged. The fitting modes do not report a factor, so shownZoom works it out from the
 * page and viewport sizes. The print button ends exec() with PrintRequested, and close rejects.
 */
#include "print/PrintPreviewDialog.h"

#include "common/AppError.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text-only tool buttons, each given an object name so it can be found by that name.
QToolButton* toolButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

PrintPreviewDialog::PrintPreviewDialog(const QString& pdf, QWidget* parent)
    : QDialog(parent)
    , m_document(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("PrintPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览"));
    // Throws before any widget exists; the page spin box and goToPage's clamp both need at least
    // one page.
    if (m_document->load(pdf) != QPdfDocument::Error::None || m_document->pageCount() < 1)
        throw AppError(QStringLiteral("无法显示打印预览：文档的页面无法生成。"));

    view = new QPdfView(this);
    view->setObjectName(QStringLiteral("view"));
    view->setPageMode(QPdfView::PageMode::SinglePage);
    view->setDocument(m_document);
    view->setBackgroundRole(QPalette::Dark);

    previousPage = toolButton(QStringLiteral("previousPage"), QStringLiteral("上一页"), this);
    nextPage = toolButton(QStringLiteral("nextPage"), QStringLiteral("下一页"), this);
    pageNumber = new QSpinBox(this);
    pageNumber->setObjectName(QStringLiteral("pageNumber"));
    // The spin box shows one-based numbers, while the view counts from zero, hence number - 1 in
    // the connection below.
    pageNumber->setRange(1, m_document->pageCount());
    pageCountLabel = new QLabel(QStringLiteral("共 %1 页").arg(m_document->pageCount()), this);
    pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));
    fitWidth = toolButton(QStringLiteral("fitWidth"), QStringLiteral("适合宽度"), this);
    fitPage = toolButton(QStringLiteral("fitPage"), QStringLiteral("适合页面"), this);
    fitWidth->setCheckable(true);
    fitPage->setCheckable(true);
    zoomPercent = new QSpinBox(this);
    zoomPercent->setObjectName(QStringLiteral("zoomPercent"));
    // The spin box clamps any value to 10–400, including a fitted zoom written into it by
    // updateControls.
    zoomPercent->setRange(10, 400);
    zoomPercent->setSingleStep(10);
    zoomPercent->setSuffix(QStringLiteral(" %"));
    zoomPercent->setValue(100);
    printButton = new QPushButton(QStringLiteral("打印(&P)"), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // Enter in the page or zoom box confirms that box, never prints or closes.
    printButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(printButton);
    bar->addSpacing(12);
    bar->addWidget(previousPage);
    bar->addWidget(pageNumber);
    bar->addWidget(pageCountLabel);
    bar->addWidget(nextPage);
    bar->addSpacing(12);
    bar->addWidget(fitWidth);
    bar->addWidget(fitPage);
    bar->addWidget(new QLabel(QStringLiteral("缩放:"), this));
    bar->addWidget(zoomPercent);
    bar->addStretch();
    bar->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(view, 1);

    connect(previousPage, &QToolButton::clicked, this, &PrintPreviewDialog::previousPageClick);
    connect(nextPage, &QToolButton::clicked, this, &PrintPreviewDialog::nextPageClick);
    connect(pageNumber, &QSpinBox::valueChanged, this, [this](int number) { goToPage(number - 1); });
    connect(fitWidth, &QToolButton::clicked, this, &PrintPreviewDialog::fitWidthClick);
    connect(fitPage, &QToolButton::clicked, this, &PrintPreviewDialog::fitPageClick);
    connect(zoomPercent, &QSpinBox::valueChanged, this, &PrintPreviewDialog::zoomPercentChanged);
    // PrintRequested (2) differs from Rejected (0) and Accepted (1), so the caller can tell
    // printing from closing.
    connect(printButton, &QPushButton::clicked, this, [this] { done(PrintRequested); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &PrintPreviewDialog::updateControls);
    connect(view, &QPdfView::zoomFactorChanged, this, &PrintPreviewDialog::updateControls);
    // A fitted zoom changes with the viewport's size, which resizes after the dialog.
    view->viewport()->installEventFilter(this);

    const QRect screen = this->screen()->availableGeometry();
    // On an available area of 1920 by 1080, this gives 900 by 972, since 1080 * 9 / 10 = 972.
    resize(qMin(900, screen.width()), qMin(1000, screen.height() * 9 / 10));
    // Opens fitted to the page, and the toolbar then shows the matching percentage.
    fitPageClick();
    updateControls();
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

int PrintPreviewDialog::pageCount() const
{
    return m_document->pageCount();
}

int PrintPreviewDialog::currentPage() const
{
    return view->pageNavigator()->currentPage();
}

void PrintPreviewDialog::goToPage(int page)
{
    // Out-of-range requests stop at the ends: -1 becomes 0, and past the last page becomes the
    // last page.
    page = std::clamp(page, 0, pageCount() - 1);
    // The jump keeps the current zoom; on the same page nothing moves, but the controls are still
    // refreshed.
    if (page != currentPage())
        view->pageNavigator()->jump(page, {}, view->pageNavigator()->currentZoom());
    updateControls();
}

void PrintPreviewDialog::previousPageClick()
{
    goToPage(currentPage() - 1);
}

void PrintPreviewDialog::nextPageClick()
{
    goToPage(currentPage() + 1);
}

void PrintPreviewDialog::fitWidthClick()
{
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    updateControls();
}

void PrintPreviewDialog::fitPageClick()
{
    view->setZoomMode(QPdfView::ZoomMode::FitInView);
    updateControls();
}

void PrintPreviewDialog::zoomPercentChanged(int percent)
{
    // Custom mode comes first, so the factor applies as given instead of being overridden by
    // fitting.
    view->setZoomMode(QPdfView::ZoomMode::Custom);
    view->setZoomFactor(percent / 100.0);
    updateControls();
}

void PrintPreviewDialog::updateControls()
{
    const int page = currentPage();
    // On page 0 the previous button is off, and on the last page the next button is off; a
    // one-page PDF disables both.
    previousPage->setEnabled(page > 0);
    nextPage->setEnabled(page < pageCount() - 1);
    // Blocked so that setValue does not call goToPage again through valueChanged.
    const QSignalBlocker blockPage(pageNumber);
    pageNumber->setValue(page + 1);
    fitWidth->setChecked(view->zoomMode() == QPdfView::ZoomMode::FitToWidth);
    fitPage->setChecked(view->zoomMode() == QPdfView::ZoomMode::FitInView);
    // Blocked so that showing a fitted zoom does not call zoomPercentChanged and switch the view
    // to Custom mode.
    const QSignalBlocker blockZoom(zoomPercent);
    // A shown zoom of 1.234 appears as 123 %.
    zoomPercent->setValue(qRound(shownZoom() * 100));
}

qreal PrintPreviewDialog::shownZoom() const
{
    if (view->zoomMode() == QPdfView::ZoomMode::Custom)
        return view->zoomFactor();
    // The fitting modes keep their factor to themselves; it follows from the sizes, as
    // the view lays pages out: points at the screen's resolution.
    const QSizeF page = m_document->pagePointSize(std::max(currentPage(), 0)) * (logicalDpiX() / 72.0);
    // The usable area is the viewport less the view's document margins.
    const QSize area = view->viewport()->size().shrunkBy(view->documentMargins());
    // Before layout, either size can be empty; 1.0 is returned instead of dividing by zero.
    if (page.isEmpty() || area.isEmpty())
        return 1.0;
    // Example: an 800 px wide area and a 595 pt page at 96 dpi (793.3 px) give about 1.008;
    // FitInView takes the smaller of this and the height ratio.
    const qreal width = area.width() / page.width();
    return view->zoomMode() == QPdfView::ZoomMode::FitToWidth
               ? width
               : std::min(width, area.height() / page.height());
}

bool PrintPreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's resizes matter here, and the event is never consumed.
    if (watched == view->viewport() && event->type() == QEvent::Resize)
        updateControls();
    return QDialog::eventFilter(watched, event);
}
