/*
 * Prints an exported PDF by one of two routes, chosen by the printer's output format. printPdf
 * first checks that the file exists. For PDF output, qpdf reads the source and the requested range
 * is clamped to its page count. Copies are then expanded into an explicit page sequence, written
 * to a ".partial" file beside the target and moved over the target only after writing succeeds.
 * For any other format, the same settings become lp options, and the range is left to the print
 * server to check. Every failure leaves as AppError.
 */
#include "print/PdfPrint.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace PdfPrint {

namespace {

// The pages asked for, one-based and inclusive, clamped to the document.
std::pair<int, int> requestedRange(const QPrinter& printer, int pageCount)
{
    // With no page range, or a fromPage of 0, the whole document is taken: for 10 pages, 1 to 10.
    int from = 1;
    int to = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        // A toPage of 0 means to the end, and one past the end is cut to the page count: from 3 to
        // 20 of 10 pages gives 3 to 10.
        to = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount) : pageCount;
    }
    // Only a start past the end can still fail here, for example from 12 of 10 pages; the message
    // shows the printer's raw numbers, not the clamped ones.
    if (from > to || from > pageCount)
        throw AppError(QStringLiteral("要打印的页码范围 %1-%2 超出了文档的页数（共 %3 页）。")
                           .arg(printer.fromPage())
                           .arg(printer.toPage())
                           .arg(pageCount));
    return {from, to};
}

// The page order a printer produces for copies: collated repeats the whole range.
std::vector<int> pageOrder(int from, int to, int copies, bool collate)
{
    std::vector<int> order;
    // A copy count below 1 still yields one pass over the range.
    const int count = std::max(copies, 1);
    // From 2 to 3 with 2 copies: collated gives 2,3,2,3 and uncollated gives 2,2,3,3.
    if (collate) {
        for (int copy = 0; copy < count; ++copy)
            for (int page = from; page <= to; ++page)
                order.push_back(page);
    } else {
        for (int page = from; page <= to; ++page)
            for (int copy = 0; copy < count; ++copy)
                order.push_back(page);
    }
    return order;
}

void writePdfFile(const QString& pdf, const QPrinter& printer)
{
    const QString target = printer.outputFileName();
    // Checked before qpdf opens anything, since there is nowhere to write.
    if (target.isEmpty())
        throw AppError(QStringLiteral("没有指定打印输出的文件。"));
    // The partial file sits in the target's folder and takes the target's name plus a suffix.
    const QString partial = target + QStringLiteral(".partial");
    try {
        QPDF source;
        source.processFile(QFile::encodeName(pdf).constData());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        // The range is one-based, so each page number is used as pages[page - 1].
        const auto [from, to] = requestedRange(printer, int(pages.size()));
        QPDF result;
        // The result starts with no pages, and pages are appended strictly in pageOrder's
        // sequence.
        result.emptyPDF();
        QPDFPageDocumentHelper resultPages(result);
        // A page added a second time (copies) is copied by the library, not shared.
        for (int page : pageOrder(from, to, printer.copyCount(), printer.collateCopies()))
            resultPages.addPage(pages[page - 1], false);
        // The writer keeps the name's pointer until it has written.
        const QByteArray partialName = QFile::encodeName(partial);
        QPDFWriter writer(result, partialName.constData());
        writer.write();
    } catch (const AppError&) {
        // A range error passes on unchanged; removing a partial file that was never created does
        // no harm.
        QFile::remove(partial);
        throw;
    } catch (const std::exception& error) {
        // qpdf failures, on reading the source or on writing, become an AppError that names the
        // target file.
        QFile::remove(partial);
        throw AppError(
            QStringLiteral("无法写入打印文件“%1”：%2").arg(target, QString::fromLocal8Bit(error.what())));
    }
    // Reached only after write() returned, so the target is replaced only by a complete file.
    VerifiedFile::moveOver(partial, target);
}

void sendToCups(const QString& pdf, const QPrinter& printer)
{
    // Looked up in the executable search path on every print.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        throw AppError(QStringLiteral("找不到打印程序 lp，请安装 cups-client。"));
    QStringList arguments;
    if (!printer.printerName().isEmpty())
        arguments << QStringLiteral("-d") << printer.printerName();
    // lp always gets a copy count of at least 1.
    arguments << QStringLiteral("-n") << QString::number(std::max(printer.copyCount(), 1));
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Unlike the file route, a toPage of 0 prints only the start page here: from 4 gives
        // page-ranges=4-4.
        const int to = printer.toPage() > 0 ? printer.toPage() : printer.fromPage();
        arguments << QStringLiteral("-o")
                  << QStringLiteral("page-ranges=%1-%2").arg(printer.fromPage()).arg(to);
    }
    arguments << QStringLiteral("-o")
              << (printer.collateCopies() ? QStringLiteral("collate=true") : QStringLiteral("collate=false"));
    if (!printer.docName().isEmpty())
        arguments << QStringLiteral("-t") << printer.docName();
    // "--" ends lp's options, so a path starting with '-' is still read as the file.
    arguments << QStringLiteral("--") << pdf;
    QProcess process;
    process.start(lp, arguments);
    // lp only hands the file to the print server; it returns at once.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // lp's own error text is preferred; when it is empty, QProcess's error (a timeout, or
        // failure to start) is shown instead.
        const QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        throw AppError(QStringLiteral("无法打印到打印机“%1”：%2")
                           .arg(printer.printerName(), reason.isEmpty() ? process.errorString() : reason));
    }
}

} // namespace

void printPdf(const QString& pdf, QPrinter& printer)
{
    // Checked first, so both routes fail with the same message for a missing file.
    if (!QFileInfo(pdf).isFile())
        throw AppError(QStringLiteral("要打印的文件“%1”不存在。").arg(pdf));
    // Every format other than PDF goes to lp.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        writePdfFile(pdf, printer);
    else
        sendToCups(pdf, printer);
}

} // namespace PdfPrint
