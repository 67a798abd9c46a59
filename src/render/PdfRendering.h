#pragma once

#include "worker/WorkerProtocol.h"

#include <QByteArray>
#include <QString>

// A briefing rendered to PDF without an edit view: loaded hidden with the filter its
// first bytes name (the engine's type detection, which tries every format's detector
// on a file, cost a tenth of a render), overview values written into their bookmarks,
// exported with the same PDF filter as OfficeDocument::exportPdf, closed. Runs in the
// rendering worker, with the engine started.
namespace PdfRendering {

// The engine's import filter for a Word 2007, Word 97 or RTF file by its first bytes;
// empty for anything else (then the engine's own detection has to decide).
QString filterOf(const QByteArray& head);

// Renders source to a PDF file at target; returns the page count. name is the
// briefing's, for messages. Throws AppError when the file does not load as a
// word-processing document or cannot be exported.
int render(const QString& source, const QString& target, const QString& filter, const FieldValues& fields,
           const QString& name);

} // namespace PdfRendering
