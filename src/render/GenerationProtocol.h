#pragma once

// Names of the worker's requests that make briefings and check Word files, shared by
// the client and the worker (briefing-render).
namespace GenerationProtocol {

// {style, material, target, name, fields: [[bookmark, value]…]}: the material inserted
// into the style at 主单元格 (or before the body), the fields written, saved as .docx
// at target, which is then loaded again and checked. Answers {ok} or {ok: false,
// reason, error}.
inline constexpr char generate[] = "generate";
// {path, allowEmpty}: whether the file loads as a word-processing document. Answers
// {ok, result: one of the reasons below or "word"}.
inline constexpr char check[] = "check";

// Why a request gave nothing.
inline constexpr char word[] = "word";
inline constexpr char unreadable[] = "unreadable";
inline constexpr char encrypted[] = "encrypted";
inline constexpr char resultUnreadable[] = "resultUnreadable";
inline constexpr char engine[] = "engine";
// The style could not be loaded; "encrypted" says whether for a password.
inline constexpr char style[] = "style";

// The bookmark the material goes to.
inline constexpr char mainCell[] = "主单元格";

// Test-only: the worker spoils the saved result of the material of this name, so that
// the check of the result fails. (BRIEFING_RENDER_ABORT_ON makes it crash on a name.)
inline constexpr char corruptOnVariable[] = "BRIEFING_RENDER_CORRUPT_ON";

} // namespace GenerationProtocol
