#pragma once

#include <QString>

// Whether a file is a Word document, decided by the document engine loading it in the
// worker process (briefing-render), never by its first bytes: old Word formats count
// when the engine reads them as text documents; a file that crashes the engine costs
// the worker only.
namespace WordFileCheck {

enum class Result {
    word,       // loads as a word-processing document
    unreadable, // damaged, empty, or not a text document
    encrypted,  // asks for a password to open
};

// Checks a copy of the file in a worker of its own. Throws WorkerFailure when the
// worker cannot start, dies or does not answer in time; AppError when no copy can be
// made. program is the worker (tests name theirs).
Result check(const QString& path, const QString& program = {});

} // namespace WordFileCheck
