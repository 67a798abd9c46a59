#pragma once

#include "worker/WorkerProtocol.h"

// The rendering worker's job for Word files brought in from outside (importWord): the
// file at source must be a Word document by its first bytes (Word 97, RTF or a zip
// package) and load in the engine as a text document; the overview values are written
// into their bookmarks, the result is written to target (Word 2007 for a .docx target,
// else in the file's own format), loaded again and compared with what was loaded. The
// answer carries the document's text. Reasons: notWord, unreadable, resultUnreadable.
namespace ImportRequests {

WorkerAnswer importWord(const WorkerRequest& request);

} // namespace ImportRequests
