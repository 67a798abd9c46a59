/*
 * Exports an OfficeDocument as PDF to a temporary file and passes it to PdfPrint::printPdf, in one
 * of three ways: directly, after the print dialog, or after the preview. TemporaryPdf owns the
 * QTemporaryFile, so the PDF lasts only as long as that object, and each route keeps it alive
 * until printPdf returns. printWithDialog exports once without marks to learn the page count, and
 * exports again only when marks are asked for. preview releases its own PDF before printWithDialog
 * makes a new one.
 */
#include "print/PrintDocument.h"

#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "frame/OfficeDocument.h"
#include "print/PdfPrint.h"
#include "print/PrintPreviewDialog.h"

#include <QCheckBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace PrintDocument {

TemporaryPdf::TemporaryPdf(OfficeDocument& document, bool withChangeMarks)
    : m_file(std::make_unique<QTemporaryFile>(ProcessTempFolder::ofProcess().path() +
                                              QStringLiteral("print-XXXXXX.pdf")))
{
    // Opened only to take a unique name; the export replaces the file.
    if (!m_file->open())
        throw AppError(QStringLiteral("无法创建打印用的临时文件：%1").arg(m_file->errorString()));
    // Closed so the export can write under the name, while the QTemporaryFile object still owns
    // the file.
    m_file->close();
    document.exportPdf(m_file->fileName(), withChangeMarks ? OfficeDocument::ChangeMarks::Shown
                                                           : OfficeDocument::ChangeMarks::Hidden);
}

TemporaryPdf::~TemporaryPdf() = default;

QString TemporaryPdf::path() const
{
    return m_file->fileName();
}

void setPaper(QPrinter& printer, const PageSetup& setup)
{
    // The page style keeps width and height as laid out, so landscape is already wide.
    const QSizeF size(std::min(setup.width, setup.height) / 100.0,
                      std::max(setup.width, setup.height) / 100.0);
    // Sizes are divided by 100 to get millimetres, with the shorter side passed as width: 29700 by
    // 21000 becomes 210 by 297 mm.
    printer.setPageSize(QPageSize(size, QPageSize::Millimeter));
    // Landscape when the stored page is wider or the setup says landscape: 29700 by 21000 gives
    // Landscape.
    printer.setPageOrientation(setup.width > setup.height || setup.landscape ? QPageLayout::Landscape
                                                                             : QPageLayout::Portrait);
}

void print(OfficeDocument& document, QPrinter& printer)
{
    // The file is removed when pdf leaves scope, whether printPdf returned or threw.
    const TemporaryPdf pdf(document);
    PdfPrint::printPdf(pdf.path(), printer);
}

bool printWithDialog(OfficeDocument& document, const QString& title, QWidget* parent)
{
    // Laid out before the dialog, so the dialog knows the page count.
    const TemporaryPdf pdf(document);
    // Loaded only to count pages; a failed load counts 0, which is why the maximum is raised to at
    // least 1 below.
    QPdfDocument pages;
    pages.load(pdf.path());
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    setPaper(printer, document.pageSetup());
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, std::max(pages.pageCount(), 1));
    auto* marksTab = new QWidget;
    marksTab->setWindowTitle(QStringLiteral("修订"));
    auto* marks = new QCheckBox(QStringLiteral("打印修订标记(&M)"), marksTab);
    marks->setObjectName(QStringLiteral("PrintChangeMarks"));
    marks->setToolTip(QStringLiteral("不勾选时，按接受全部修订后的样子打印"));
    (new QVBoxLayout(marksTab))->addWidget(marks);
    // The tab's label comes from marksTab's window title.
    dialog.setOptionTabs({marksTab});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Marks need a second export; the unmarked PDF stays held until this function returns.
    if (marks->isChecked()) {
        const TemporaryPdf marked(document, true);
        PdfPrint::printPdf(marked.path(), printer);
    } else {
        PdfPrint::printPdf(pdf.path(), printer);
    }
    return true;
}

void preview(OfficeDocument& document, const QString& title, QWidget* parent)
{
    // The dialog and its PDF are gone before printWithDialog exports again, so only the result
    // crosses the scope.
    int result = 0;
    {
        const TemporaryPdf pdf(document);
        PrintPreviewDialog dialog(pdf.path(), parent);
        if (!title.isEmpty())
            dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
        result = dialog.exec();
    }
    // Closing or rejecting the preview ends without printing.
    if (result == PrintPreviewDialog::PrintRequested)
        printWithDialog(document, title, parent);
}

} // namespace PrintDocument
