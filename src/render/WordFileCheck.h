#pragma once

#include <QString>

class WorkerChannel;

// Whether a file is a Word document, decided in worker processes, never in the window:
// the parsing worker (briefing-parse) looks for encryption and for packages beyond what
// we read, then the document engine of the rendering worker (briefing-render) loads it.
// Old Word formats count when the engine reads them as text documents; a file that
// crashes a worker costs that worker only.
namespace WordFileCheck {

enum class Result {
    word,       // loads as a word-processing document
    unreadable, // damaged, empty, or not a text document
    encrypted,  // asks for a password to open
    refused,    // too large or built beyond what is read (a zip bomb, say)
};

// The largest file looked at; a larger one is refused unread.
inline constexpr qint64 maxFileBytes = qint64(256) << 20;

// What the parsing worker alone tells of the bytes, without an engine: encrypted,
// refused (beyond what is read), unreadable (empty), or word for anything else (the
// engine decides then). Throws WorkerFailure as check() does.
Result sniff(const QByteArray& bytes, const QString& parseProgram = {});
// The same through a parsing worker kept by the caller.
Result sniff(const QByteArray& bytes, WorkerChannel& parser);

// Checks a copy of the file. Throws WorkerFailure when a worker cannot start, dies or
// does not answer in time; AppError when no copy can be made. renderProgram and
// parseProgram are the workers (tests name theirs).
Result check(const QString& path, const QString& renderProgram = {}, const QString& parseProgram = {});

} // namespace WordFileCheck
