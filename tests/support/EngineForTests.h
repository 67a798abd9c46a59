#pragma once

// Points the document engine at a profile folder of this test program's own, so test
// programs that run at the same time never share one. Call before the first document.
// Also names the build's workers, as useTestWorkers() does.
void useTestEngineProfile();

// Names the build's worker processes (briefing-render, briefing-parse) for generation,
// import and search, unless the environment names others.
void useTestWorkers();
