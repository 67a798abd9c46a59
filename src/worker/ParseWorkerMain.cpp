// The parsing worker: our own zip and XML code on documents from outside, in a confined
// process of its own with no engine, serving requests on stdin until it closes. The
// documents come in the requests: it reads no file and writes none.

#include "data/ProgramPaths.h"
#include "sandbox/WorkerSandbox.h"
#include "worker/ParseRequests.h"
#include "worker/WorkerLimits.h"
#include "worker/WorkerService.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Composing takes milliseconds; the window gives up after 20 s.
    const WorkerLimits limits = WorkerLimits::configured(ProgramPaths::ofApplication().configFile(), 15);
    SandboxPolicy policy = WorkerSandbox::parseWorkerPolicy();
    policy.addressSpaceBytes = qint64(limits.memoryMegabytes) << 20;
    WorkerSandbox::applySandbox(policy);

    WorkerService service;
    service.setBeforeEach([&limits] { return WorkerSandbox::limitCpuSeconds(limits.cpuSecondsPerRequest); });
    ParseRequests requests;
    requests.serveOn(service);
    return service.serve();
}
