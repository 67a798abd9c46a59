#include "support/EngineForTests.h"

#include "frame/DocumentEngine.h"

void useTestEngineProfile()
{
    // Removed when the process ends, which a temporary folder object would not see:
    // once the engine has started, the process ends without running destructors.
    DocumentEngine::instance().useProcessProfile();
}
