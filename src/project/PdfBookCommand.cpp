/*
 * Makes one PDF book of the briefings under a folder of the project's index, or of the whole
 * project, and then saves it where the user chooses or prints it. scopeOf names the scope and
 * counts its briefings. Both exportBook and printAll go through runBook, which drives
 * PdfBook::write on the shared render pool behind a progress dialog with a cancel button. Export
 * asks for the target file first and then offers to open the result. Printing writes the book into
 * a temporary folder and hands it to a printer picked by the print dialog or by the chooser given
 * to setPrinterChooser.
 */
#include "project/PdfBookCommand.h"

#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "common/SafeFileName.h"
#include "data/ProcessTempFolder.h"
#include "data/RecordTreeModel.h"
#include "model/ProjectFields.h"
#include "print/PdfPrint.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The chooser is a function-local static, so it starts empty and one instance is shared by every
// call. While it is empty, printAll shows the print dialog instead.
PdfBookCommand::PrinterChooser& printerChooser()
{
    static PdfBookCommand::PrinterChooser chooser;
    return chooser;
}

// Counts briefings at any depth by recursing into child folders; nodes of other kinds are neither
// counted nor entered. An invalid index stands for the top of the tree.
int briefingsUnder(const RecordTreeModel& index, const QModelIndex& folder)
{
    int count = 0;
    for (int i = 0; i < index.rowCount(folder); ++i) {
        const QModelIndex child = index.index(i, 0, folder);
        if (index.recordKind(child) == RecordKind::Briefing)
            ++count;
        else if (index.recordKind(child) == RecordKind::Folder)
            count += briefingsUnder(index, child);
    }
    return count;
}

// The book's run with its progress dialog. Workers hand out briefings ahead of those
// finished, so the count says what is done and the name what is being worked on.
PdfBookResult runBook(QWidget* parent, Connection& project, const PdfBookCommand::Scope& scope,
                      const QString& target, const PdfBookOptions& options, const QString& verb)
{
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(Prompter::applicationTitle());
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.setWindowModality(Qt::WindowModal);
    // QProgressDialog holds the dialog back for 500 ms, so a short book is done without it
    // flashing up.
    dialog.setMinimumDuration(500);
    // The program's workers, one per core, stay running for the next book.
    RenderPool& pool = RenderPool::shared();
    // The callback sets the range, the label and the value from each report. It returns false once
    // 取消 has been pressed.
    const PdfBookResult result = PdfBook::write(
        project, scope.folderId, target, pool, options, [&](int done, int total, const QString& name) {
            dialog.setMaximum(total);
            QString label = QStringLiteral("正在%1%2的交底：已完成 %3 / %4 份")
                                .arg(verb, scope.description)
                                .arg(done)
                                .arg(total);
            if (!name.isEmpty())
                label += QStringLiteral("\n正在处理：%1").arg(name);
            dialog.setLabelText(label);
            dialog.setValue(done);
            // Lets the dialog repaint and take the cancel click between reports.
            QApplication::processEvents();
            return !dialog.wasCanceled();
        });
    // Hides the dialog before any message that follows the run.
    dialog.reset();
    // Workers that a cancel ended, or that died, start their engines now rather than
    // with the next book.
    pool.warmUp();
    return result;
}

void openOrSay(const QString& path, const QString& what, const QString& book)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Prompter::current().error(
            QString(), QStringLiteral("无法打开%1：系统中没有可以打开它的程序。\n书册已保存为“%2”。")
                           .arg(what, QDir::toNativeSeparators(book)));
}

} // namespace

namespace PdfBookCommand {

Scope scopeOf(const RecordTreeModel& index, const QModelIndex& focused)
{
    if (focused.isValid() && index.recordKind(focused) == RecordKind::Folder) {
        const QString name = index.cellText(focused, QStringLiteral("Name"));
        return {index.cellText(focused, QStringLiteral("ID")).toLongLong(),
                QStringLiteral("文件夹“%1”").arg(name), name, briefingsUnder(index, focused)};
    }
    // A folder ID of 0 marks the whole project; scopeLine and suggestedTarget test for it.
    return {0, QStringLiteral("整个工程"), {}, briefingsUnder(index, {})};
}

QString scopeLine(const Scope& scope)
{
    if (scope.folderId == 0)
        return QStringLiteral("导出整个工程的 %1 份交底").arg(scope.briefings);
    return QStringLiteral("导出文件夹“%1”中的 %2 份交底").arg(scope.folderName).arg(scope.briefings);
}

QString suggestedTarget(const Scope& scope, const QString& projectFile, const QString& projectName)
{
    const QFileInfo file(projectFile);
    // A folder scope is named after its folder; otherwise the trimmed project name is used. When
    // that is empty, the project file's base name is used: "proj.jdb" with an empty name gives
    // "proj.pdf" in the project file's folder.
    QString name = scope.folderId != 0 ? scope.folderName : projectName.trimmed();
    if (name.isEmpty())
        name = file.completeBaseName();
    return file.absoluteDir().filePath(SafeFileName::component(name) + QStringLiteral(".pdf"));
}

QString finishedText(const PdfBookResult& result)
{
    QString text = QStringLiteral("已导出 %1 份交底，共 %2 页。").arg(result.briefings).arg(result.pages);
    if (!result.skipped.isEmpty())
        text += QStringLiteral("\n\n") + PdfBook::skippedMessage(result.skipped);
    return text;
}

PdfBookOptions optionsOf(const ProjectFieldList& fields, bool outline)
{
    PdfBookOptions options;
    options.outline = outline;
    // The book's title is the field 工程名称, and every field is also handed on in the order forEach
    // gives.
    options.title = fields.valueOf(QStringLiteral("工程名称")).trimmed();
    fields.forEach([&](const QString& name, const QString& value) { options.fields.append({name, value}); });
    return options;
}

bool run(QWidget* parent, Connection& project, const Scope& scope, const QString& target,
         const PdfBookOptions& options, const QString& verb)
{
    const PdfBookResult result = runBook(parent, project, scope, target, options, verb);
    // Only a cancel counts as failure. Skipped briefings are told to the user, but the book still
    // counts as made.
    if (result.cancelled)
        return false;
    if (!result.skipped.isEmpty())
        Prompter::current().information(Prompter::applicationTitle(),
                                        PdfBook::skippedMessage(result.skipped));
    return true;
}

bool exportBook(QWidget* parent, Connection& project, const Scope& scope, const QString& projectFile,
                const PdfBookOptions& options)
{
    const QString caption = QStringLiteral("全部导出PDF");
    // An empty scope is told to the user and stops before any file dialog.
    if (scope.briefings == 0) {
        Prompter::current().information(caption, QStringLiteral("所选范围内没有交底，没有可导出的内容。"));
        return false;
    }
    // This is a copy, so the save dialog's checkbox writes changeMarks into this call's options
    // and not into the caller's.
    PdfBookOptions book = options;
    FileRequest request{scopeLine(scope), suggestedTarget(scope, projectFile, options.title),
                        QStringLiteral("PDF 文件|*.pdf"), QStringLiteral("pdf")};
    request.option = QStringLiteral("带修订标记导出(&M)");
    request.optionChecked = &book.changeMarks;
    const QString target = Prompter::current().saveFile(request);
    if (target.isEmpty())
        return false;
    const PdfBookResult result = runBook(parent, project, scope, target, book, QStringLiteral("导出"));
    if (result.cancelled)
        return false;
    // The values follow the order of the three buttons. Close is the default answer and, like any
    // other answer, ends in the default case.
    enum Answer { Open, OpenFolder, Close };
    switch (Prompter::current().choose(
        caption, finishedText(result),
        {QStringLiteral("打开"), QStringLiteral("打开所在文件夹"), QStringLiteral("关闭")}, Close)) {
    case Open: openOrSay(target, QStringLiteral("导出的 PDF 文件"), target); break;
    case OpenFolder: openOrSay(QFileInfo(target).absolutePath(), QStringLiteral("所在文件夹"), target); break;
    default: break;
    }
    return true;
}

void setPrinterChooser(PrinterChooser chooser)
{
    printerChooser() = std::move(chooser);
}

bool printAll(QWidget* parent, Connection& project, const Scope& scope, const PdfBookOptions& options)
{
    // The folder is made under the process's temp folder. QTemporaryDir removes it, with the book
    // in it, when work goes out of scope after printing.
    QTemporaryDir work(ProcessTempFolder::ofProcess().path() + QStringLiteral("print-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));
    const QString book = work.filePath(QStringLiteral("book.pdf"));
    if (!run(parent, project, scope, book, options, QStringLiteral("打印")))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(options.title.isEmpty() ? QStringLiteral("全部打印") : options.title);
    // A chooser given to setPrinterChooser takes the dialog's place. When it returns false,
    // printing stops, as it does when the dialog is rejected.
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
