#pragma once

#include <QJsonObject>

// The worker's "text" request: {kind: "text", path} loads the file in the worker's engine
// and answers {ok, text} (body, tables, headers and footers, as DocxText reads a .docx),
// or {ok: false, error}.
namespace TextRequests {

inline constexpr char kind[] = "text";

QJsonObject text(const QJsonObject& request);

} // namespace TextRequests
