#pragma once

#include "worker/WorkerProtocol.h"

// Briefings made and Word files checked with the rendering worker's own document
// engine. Each returns the answer to send back.
namespace GenerationRequests {

WorkerAnswer generate(const WorkerRequest& request);
WorkerAnswer check(const WorkerRequest& request);

} // namespace GenerationRequests
