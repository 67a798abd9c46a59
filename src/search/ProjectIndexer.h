#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class Connection;
class SearchIndex;

// Brings a project's index up to date with its records: briefings whose bytes changed
// or that have no entry are indexed, entries without a record are removed. It reads the
// project through a connection of the calling thread: a background run opens one of its
// own, read-only, so it works while the window works on the same file or server.
namespace ProjectIndexer {

// The text of a stored document, or nothing when it cannot be read. Readers ask worker
// processes (DocumentTextReader): documents are never parsed where the index is kept.
using TextReader = std::function<std::optional<QString>(const QByteArray&)>;
// Told after each briefing; returning false stops the run.
using Progress = std::function<bool(int done, int total)>;

struct Outcome {
    bool complete = true; // the run went to the end
    int unreadable = 0;   // briefings whose text could not be read (indexed by name)
    explicit operator bool() const { return complete; }
};

// Throws AppError when the project or the index cannot be read or written. Without a
// reader, a DocumentTextReader of its own reads the texts. serverProjectId names the
// project's rows on a server (0 for a project file, whose index is the whole table).
Outcome update(Connection& project, SearchIndex& index, const TextReader& reader = {},
               const Progress& progress = {}, qint64 serverProjectId = 0);
// The same on a read-only connection of its own to the file.
Outcome update(const QString& projectPath, SearchIndex& index, const TextReader& reader = {},
               const Progress& progress = {});

} // namespace ProjectIndexer
