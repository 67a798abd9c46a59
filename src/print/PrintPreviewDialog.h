#pragma once

#include <QDialog>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSpinBox;
class QToolButton;

// The pages of a PDF made by the engine, one at a time, with page navigation and zoom.
// exec() answers PrintRequested when the user chose 打印. Throws AppError when the
// file is not a PDF that can be read.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT

public:
    enum { PrintRequested = 2 };

    explicit PrintPreviewDialog(const QString& pdf, QWidget* parent = nullptr);
    ~PrintPreviewDialog() override;

    int pageCount() const;
    // Zero-based.
    int currentPage() const;

    QPdfView* view;
    QToolButton* previousPage;
    QToolButton* nextPage;
    QSpinBox* pageNumber;
    QLabel* pageCountLabel;
    QToolButton* fitWidth;
    QToolButton* fitPage;
    QSpinBox* zoomPercent;
    QPushButton* printButton;
    QPushButton* closeButton;

public slots:
    void goToPage(int page);
    void previousPageClick();
    void nextPageClick();
    void fitWidthClick();
    void fitPageClick();
    void zoomPercentChanged(int percent);

protected:
    // The fitted zoom follows the page area's size, which the view sets after the dialog's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateControls();
    // The zoom the pages are shown at, also while fitting width or page.
    qreal shownZoom() const;

    QPdfDocument* m_document;
};
