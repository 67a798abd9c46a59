#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class SearchIndex;

// Brings a project's index up to date with its records: briefings (Tid 1) whose bytes
// changed or that have no entry are indexed, entries without a record are removed.
// The project is opened read-only on a connection of its own, so this can run on a
// worker thread while the window works on the same file.
namespace ProjectIndexer {

// The text of a document that is not a .docx (a .doc), or nothing.
using OtherText = std::function<std::optional<QString>(const QByteArray&)>;
// Told after each briefing; returning false stops the run.
using Progress = std::function<bool(int done, int total)>;

// Returns true when the run went to the end. Throws AppError when the project or the
// index cannot be read or written.
bool update(const QString& projectPath, SearchIndex& index, const OtherText& otherText = {},
            const Progress& progress = {});

// The text to index for one stored document.
QString textOf(const QByteArray& document, const OtherText& otherText = {});

} // namespace ProjectIndexer
