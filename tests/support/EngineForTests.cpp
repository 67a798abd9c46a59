#include "support/EngineForTests.h"

#include "frame/DocumentEngine.h"
#include "render/RenderWorker.h"

void useTestEngineProfile()
{
    // Removed when the process ends, which a temporary folder object would not see:
    // once the engine has started, the process ends without running destructors.
    DocumentEngine::instance().useProcessProfile();
    // Generation and import work in the build's worker, which is not beside the test.
    if (qEnvironmentVariableIsEmpty(RenderProtocol::workerVariable))
        qputenv(RenderProtocol::workerVariable, BRIEFING_RENDER_WORKER_PATH);
}
