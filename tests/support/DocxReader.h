#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads what tests need from a Word (.docx) file's bytes.
namespace DocxReader {

// One entry of a zip archive, inflated; null when the archive lacks it.
QByteArray zipEntry(const QByteArray& zip, const QString& name);
// word/document.xml as text; empty when the bytes are not a docx.
QString documentXml(const QByteArray& docx);
// Names of the bookmarks, in document order.
QStringList bookmarks(const QByteArray& docx);
// The document's text runs joined, without markup.
QString text(const QByteArray& docx);

} // namespace DocxReader
