#pragma once

#include <QString>

// Where the worker programs are, and the environment that names others (test programs
// live elsewhere and name theirs).
namespace WorkerPrograms {

inline constexpr char renderVariable[] = "BRIEFING_RENDER_WORKER";
inline constexpr char parseVariable[] = "BRIEFING_PARSE_WORKER";
// Test-only: the rendering worker aborts on the document of this name, or spoils the
// briefing it made from the material of this name.
inline constexpr char abortOnVariable[] = "BRIEFING_RENDER_ABORT_ON";
inline constexpr char corruptOnVariable[] = "BRIEFING_RENDER_CORRUPT_ON";
// The rendering worker prints the time each step of a render took (to find where a
// book's time goes).
inline constexpr char timesVariable[] = "BRIEFING_RENDER_TIMES";

// The rendering worker's option naming the folder it exchanges files through.
inline constexpr char exchangeOption[] = "--exchange";

// The worker with a document engine (briefing-render).
QString render();
// The worker without one, for composing, text and checks (briefing-parse).
QString parse();

} // namespace WorkerPrograms
