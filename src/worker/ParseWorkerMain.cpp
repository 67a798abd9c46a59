// The parsing worker: our own zip and XML code on documents from outside, in a process
// of its own with no engine, serving requests on stdin until it closes.

#include "worker/ParseRequests.h"
#include "worker/WorkerService.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    WorkerService service;
    ParseRequests requests;
    requests.serveOn(service);
    return service.serve();
}
