#pragma once

#include "worker/WorkerService.h"

// The rendering worker's tasks (briefing-render), all with the worker's own document
// engine: render a document to PDF, generate a briefing the composer declined, check
// that a file loads, read the text of a .doc. Documents are files of the exchange folder.
namespace RenderRequests {

WorkerAnswer render(const WorkerRequest& request);
// Writes source as a .docx at target (a briefing stored as .doc, for export).
WorkerAnswer convert(const WorkerRequest& request);
// Adds every task of the rendering worker to the service.
void serveOn(WorkerService& service);

} // namespace RenderRequests
