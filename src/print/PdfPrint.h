#pragma once

#include <QString>

class QPrinter;

namespace PdfPrint {

// Prints a PDF made by the document engine with the printer's settings: page range
// (QPrinter::fromPage/toPage, all pages when 0), copies (copyCount) and collate.
// When the printer's output format is PDF, the pages asked for are written to its
// output file as PDF (the text stays text; written to a partial file and moved over,
// so a failure leaves an existing file untouched). Otherwise the PDF is handed to
// CUPS (`lp`) for the printer's name. Failures throw AppError with a Chinese text.
void printPdf(const QString& pdf, QPrinter& printer);

} // namespace PdfPrint
