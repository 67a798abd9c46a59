#pragma once

#include "worker/WorkerProtocol.h"

#include <QByteArray>
#include <QString>
#include <optional>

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
// briefing's, for messages. Tracked changes show as marks when changeMarks; else
// nothing is rendered for a document that holds some (only an edit view lays it out
// as if they were accepted, and the engine aborts when a hidden one is asked to). Throws AppError when the
// file does not load as a word-processing document or cannot be exported.
std::optional<int> render(const QString& source, const QString& target, const QString& filter,
                          const FieldValues& fields, const QString& name, bool changeMarks);

} // namespace PdfRendering
