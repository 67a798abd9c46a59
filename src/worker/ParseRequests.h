#pragma once

#include "worker/WorkerService.h"

#include <memory>

class DocxComposer;

// The parsing worker's tasks (briefing-parse): everything our own code reads of
// documents from outside — composing, text, encryption and size checks — with no
// engine. The documents come in the requests' bytes. Holds the style that compose uses.
class ParseRequests {
public:
    ParseRequests();
    ~ParseRequests();
    ParseRequests(const ParseRequests&) = delete;
    ParseRequests& operator=(const ParseRequests&) = delete;

    // Adds the tasks to the service; this object must outlive it.
    void serveOn(WorkerService& service);

    WorkerAnswer setStyle(const WorkerRequest& request);
    WorkerAnswer compose(const WorkerRequest& request);
    WorkerAnswer composeMany(const WorkerRequest& request);
    WorkerAnswer readText(const WorkerRequest& request);
    WorkerAnswer sniff(const WorkerRequest& request);

private:
    std::unique_ptr<DocxComposer> m_composer;
};
