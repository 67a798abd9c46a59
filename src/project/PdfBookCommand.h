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
};

// The focused folder; the whole project when nothing or a briefing is focused.
Scope scopeOf(const RecordTreeModel& index, const QModelIndex& focused);

// Overview values and the title (工程名称) the book takes from the project.
PdfBookOptions optionsOf(const ProjectFieldList& fields, bool outline);

// Writes the book to target with a progress dialog (verb: "导出" or "打印") and, when
// some were skipped, lists them. Returns false when the user cancelled. Throws AppError
// when nothing could be written.
bool run(QWidget* parent, Connection& project, const Scope& scope, const QString& target,
         const PdfBookOptions& options, const QString& verb);

// Print all: the book without an outline, then the print dialog and one print job.
// Returns false when the user cancelled the run or the dialog.
bool printAll(QWidget* parent, Connection& project, const Scope& scope, const PdfBookOptions& options);

// Where a person picks the printer: QPrintDialog; tests answer it themselves. Answers
// false for Cancel. An empty function restores the dialog.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setPrinterChooser(PrinterChooser chooser);

} // namespace PdfBookCommand
