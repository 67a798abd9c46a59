#include "support/EngineForTests.h"

#include "frame/DocumentEngine.h"
#include "worker/WorkerPrograms.h"

void useTestEngineProfile()
{
    // Removed when the process ends, which a temporary folder object would not see:
    // once the engine has started, the process ends without running destructors.
    DocumentEngine::instance().useProcessProfile();
    useTestWorkers();
}

void useTestWorkers()
{
    // The build's workers are not beside the test.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::renderVariable))
        qputenv(WorkerPrograms::renderVariable, BRIEFING_RENDER_WORKER_PATH);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, BRIEFING_PARSE_WORKER_PATH);
}
