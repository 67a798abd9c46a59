#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of a Word document as stored, without the engine.
namespace DocxText {

// More text than a search index needs; the rest of a document is left out.
inline constexpr qsizetype maxChars = 8 * 1024 * 1024;

// True when the bytes look like a zip package (a .docx); a .doc starts otherwise.
bool isZipPackage(const QByteArray& document);

// The text of a .docx: body paragraphs and table cells, then headers and footers, one
// paragraph a line, at most maxChars. Nothing when the bytes are not a readable .docx or
// exceed PackageLimits (read as ZipPackage does, by the bytes really inflated); throws
// nothing.
std::optional<QString> extract(const QByteArray& docx);

} // namespace DocxText
