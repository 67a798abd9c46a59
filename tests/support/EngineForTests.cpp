#include "support/EngineForTests.h"

#include "frame/DocumentEngine.h"

#include <QTemporaryDir>

void useTestEngineProfile()
{
    static QTemporaryDir profile; // lives until the process ends, as the engine does
    DocumentEngine::instance().configure({}, profile.path());
}
