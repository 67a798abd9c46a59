/*
 * Loads a PDF into a document owned by the window and shows it in a QPdfView that fills the window
 * from edge to edge.
 */
#include "shell/ReferenceViewer.h"

#include "common/AppError.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QVBoxLayout>

ReferenceViewer::ReferenceViewer(const QString& pdf, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , view(new QPdfView(this))
    , m_document(new QPdfDocument(this))
{
    setObjectName(QStringLiteral("ReferenceViewer"));
    setWindowTitle(QStringLiteral("技术交底内容"));
    // A file that loads but has no pages is refused just like one that fails to load.
    if (m_document->load(pdf) != QPdfDocument::Error::None || m_document->pageCount() < 1)
        throw AppError(
            QStringLiteral("无法打开\"技术交底内容\"文件：\n%1\n它不是可以读取的PDF文件。").arg(pdf));

    view->setObjectName(QStringLiteral("view"));
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setDocument(m_document);
    view->setBackgroundRole(QPalette::Dark);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    // A page's width at about its printed size, within the screen.
    QSize size(900, 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
}

ReferenceViewer::~ReferenceViewer() = default;

int ReferenceViewer::pageCount() const
{
    return m_document->pageCount();
}
