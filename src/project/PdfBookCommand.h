#pragma once

#include "render/PdfBook.h"

#include <QModelIndex>
#include <QString>
#include <functional>

class Connection;
class ProjectFieldList;
class QPrinter;
class QWidget;
class RecordTreeModel;

// The window's side of the PDF book: scope, progress dialog with 取消, and the list of
// skipped briefings at the end.
namespace PdfBookCommand {

struct Scope {
    qint64 folderId = 0; // 0: the whole project
    QString description; // "文件夹“X”" or "整个工程", for the progress text
    QString folderName;  // empty for the whole project
    int briefings = 0;   // briefings the book will hold, before any is skipped
};

// The focused folder; the whole project when nothing or a briefing is focused.
Scope scopeOf(const RecordTreeModel& index, const QModelIndex& focused);

// What the run will do, said before it starts: "导出文件夹“X”中的 N 份交底" or
// "导出整个工程的 N 份交底".
QString scopeLine(const Scope& scope);

// The file offered in the save dialog: the folder's name or the project's name (工程名称,
// else the project file's base name) as a safe file name, in the project file's folder.
QString suggestedTarget(const Scope& scope, const QString& projectFile, const QString& projectName);

// "已导出 N 份交底，共 P 页。", followed by the skipped briefings when there are any.
QString finishedText(const PdfBookResult& result);

// Overview values and the title (工程名称) the book takes from the project.
PdfBookOptions optionsOf(const ProjectFieldList& fields, bool outline);

// Writes the book to target with a progress dialog (verb: "导出" or "打印") and, when
// some were skipped, lists them. Returns false when the user cancelled. Throws AppError
// when nothing could be written.
bool run(QWidget* parent, Connection& project, const Scope& scope, const QString& target,
         const PdfBookOptions& options, const QString& verb);

// 全部导出PDF: the save dialog titled with the scope line and offering suggestedTarget
// (with a check box for tracked changes as marks, off: the book reads as accepted),
// the run, and an end box with 打开 / 打开所在文件夹 / 关闭. Returns false when nothing
// was written (no briefings, the dialog or the run cancelled).
bool exportBook(QWidget* parent, Connection& project, const Scope& scope, const QString& projectFile,
                const PdfBookOptions& options);

// Print all: the book without an outline, then the print dialog and one print job.
// Returns false when the user cancelled the run or the dialog.
bool printAll(QWidget* parent, Connection& project, const Scope& scope, const PdfBookOptions& options);

// Where a person picks the printer: QPrintDialog; tests answer it themselves. Answers
// false for Cancel. An empty function restores the dialog.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setPrinterChooser(PrinterChooser chooser);

} // namespace PdfBookCommand
