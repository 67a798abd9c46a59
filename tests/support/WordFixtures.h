#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small Word documents made by the test program's own document engine (call
// useTestEngineProfile() first), for tests that feed the worker real files.
namespace WordFixtures {

// Text escaped for RTF, to build paragraphs with fields and notes in them.
QByteArray rtfText(const QString& text);
// An RTF paragraph of text; heading makes it a level-1 heading.
QByteArray rtfParagraph(const QString& text, bool heading = false);
// An RTF document of the paragraphs (from rtfParagraph and the like).
QByteArray rtfDocument(const QByteArray& paragraphs);
// The RTF converted by the engine: .docx, or Word 97 when suffix is "doc".
QByteArray convert(const QByteArray& rtf, const QString& suffix = QStringLiteral("docx"));
// An RTF picture: a small PNG of a blue square.
QByteArray rtfPicture();
// A .docx holding one picture and no text.
QByteArray pictureOnly();
// A .docx that needs a password to open.
QByteArray encrypted(const QString& text, const QString& password = QStringLiteral("secret"));
// A Word 97 .doc that needs a password to open.
QByteArray encryptedDoc(const QString& text, const QString& password = QStringLiteral("secret"));
// The paragraphs of a .docx's body in order, each its runs' text joined.
QStringList paragraphs(const QByteArray& docx);

} // namespace WordFixtures
