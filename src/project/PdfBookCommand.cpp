#include "project/PdfBookCommand.h"

#include "common/Prompter.h"
#include "data/ProcessTempFolder.h"
#include "data/RecordTreeModel.h"
#include "print/PdfPrint.h"
#include "model/ProjectFields.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>

namespace {

PdfBookCommand::PrinterChooser& printerChooser()
{
    static PdfBookCommand::PrinterChooser chooser;
    return chooser;
}

} // namespace

namespace PdfBookCommand {

Scope scopeOf(const RecordTreeModel& index, const QModelIndex& focused)
{
    if (focused.isValid() && index.cellText(focused, QStringLiteral("Tid")) == QLatin1String("0"))
        return {index.cellText(focused, QStringLiteral("ID")).toLongLong(),
                QStringLiteral("文件夹“%1”").arg(index.cellText(focused, QStringLiteral("Name")))};
    return {0, QStringLiteral("整个工程")};
}

PdfBookOptions optionsOf(const ProjectFieldList& fields, bool outline)
{
    PdfBookOptions options;
    options.outline = outline;
    options.title = fields.valueOf(QStringLiteral("工程名称")).trimmed();
    fields.forEach([&](const QString& name, const QString& value) { options.fields.append({name, value}); });
    return options;
}

bool run(QWidget* parent, Connection& project, const Scope& scope, const QString& target,
         const PdfBookOptions& options, const QString& verb)
{
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(Prompter::applicationTitle());
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    // The program's workers, one per core, stay running for the next book.
    RenderPool& pool = RenderPool::shared();
    const PdfBookResult result = PdfBook::write(
        project, scope.folderId, target, pool, options, [&](int done, int total, const QString& name) {
            dialog.setMaximum(total);
            dialog.setLabelText(QStringLiteral("正在%1%2的交底（%3/%4）\n%5")
                                    .arg(verb, scope.description)
                                    .arg(done)
                                    .arg(total)
                                    .arg(name));
            dialog.setValue(done);
            QApplication::processEvents();
            return !dialog.wasCanceled();
        });
    dialog.reset();
    // Workers that a cancel ended, or that died, start their engines now rather than
    // with the next book.
    pool.warmUp();
    if (result.cancelled)
        return false;
    if (!result.skipped.isEmpty())
        Prompter::current().information(Prompter::applicationTitle(),
                                        PdfBook::skippedMessage(result.skipped));
    return true;
}

void setPrinterChooser(PrinterChooser chooser)
{
    printerChooser() = std::move(chooser);
}

bool printAll(QWidget* parent, Connection& project, const Scope& scope, const PdfBookOptions& options)
{
    QTemporaryDir work(ProcessTempFolder::ofProcess().path() + QStringLiteral("print-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));
    const QString book = work.filePath(QStringLiteral("book.pdf"));
    if (!run(parent, project, scope, book, options, QStringLiteral("打印")))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(options.title.isEmpty() ? QStringLiteral("全部打印") : options.title);
    if (printerChooser()) {
        if (!printerChooser()(printer, parent))
            return false;
    } else {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("全部打印"));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    PdfPrint::printPdf(book, printer);
    return true;
}

} // namespace PdfBookCommand
