#pragma once

// Points the document engine at a profile folder of this test program's own, so test
// programs that run at the same time never share one. Call before the first document.
// Also names the build's worker process (briefing-render) for generation and import.
void useTestEngineProfile();
