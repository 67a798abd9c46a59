#pragma once

#include <QString>
#include <memory>

class OfficeDocument;
class QPrinter;
class QTemporaryFile;
class QWidget;
struct PageSetup;

// Printing the one document shown: the engine lays it out and exports it as PDF,
// unstored edits included; the document keeps its file and modified state.
// Failures throw AppError with a Chinese text.
namespace PrintDocument {

// The engine's PDF of a document, in the process's temporary folder while it lives;
// tracked changes show as marks only when asked for.
class TemporaryPdf {
public:
    explicit TemporaryPdf(OfficeDocument& document, bool withChangeMarks = false);
    ~TemporaryPdf();
    TemporaryPdf(const TemporaryPdf&) = delete;
    TemporaryPdf& operator=(const TemporaryPdf&) = delete;

    QString path() const;

private:
    std::unique_ptr<QTemporaryFile> m_file;
};

// Paper size and orientation of the document's page style.
void setPaper(QPrinter& printer, const PageSetup& setup);

// Prints the document with the printer's settings (see PdfPrint::printPdf).
void print(OfficeDocument& document, QPrinter& printer);

// The standard print dialog (printer, page range, copies, collate; paper from the
// document; whether tracked changes print as marks), then print. False when the user
// cancelled.
bool printWithDialog(OfficeDocument& document, const QString& title, QWidget* parent);

// The preview window; its 打印 button goes on to printWithDialog.
void preview(OfficeDocument& document, const QString& title, QWidget* parent);

} // namespace PrintDocument
