#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of a Word document as stored, without the engine.
namespace DocxText {

// True when the bytes look like a zip package (a .docx); a .doc starts otherwise.
bool isZipPackage(const QByteArray& document);

// The text of a .docx: body paragraphs and table cells, then headers and footers, one
// paragraph a line. Nothing when the bytes are not a readable .docx.
std::optional<QString> extract(const QByteArray& docx);

} // namespace DocxText
