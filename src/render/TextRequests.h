#pragma once

#include "worker/WorkerProtocol.h"

// The rendering worker's text task: loads source in the worker's engine and answers its
// text (body, tables, headers and footers, as DocxText reads a .docx).
namespace TextRequests {

WorkerAnswer text(const WorkerRequest& request);

} // namespace TextRequests
