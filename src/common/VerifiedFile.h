#pragma once

#include "common/AppError.h"

#include <QByteArray>
#include <QString>

// A file that could not be read or written. The message names the file and the reason
// in Chinese; callers that word the failure their own way take path() and reason().
class FileError : public AppError {
public:
    FileError(const QString& message, const QString& path, const QString& reason,
              Refusal::Cause cause = Refusal::Cause::Unknown)
        : AppError(message, {}, cause)
        , m_path(path)
        , m_reason(reason)
    {
    }

    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// Files written whole and checked on disk afterwards. A write that fails at any step
// (open, write, sync, rename, or a size on disk other than what was written) throws
// FileError "无法写入文件“<path>”：<reason>" and leaves the file that was at the path
// before as it was. QSaveFile alone is not enough: on a full disk its commit() was seen
// to succeed for a small file and leave it empty.
namespace VerifiedFile {

// Each call but writeUnsynced returns once the file and its folder entry are synced to
// disk.

// Replaces path by bytes.
void write(const QString& path, const QByteArray& bytes);

// The same, checked but not synced to disk: for a temporary file that this process
// reads back at once and that its source can make again (a record's document while it
// is shown). A crash of the machine may lose it; a short or failed write still throws.
void writeUnsynced(const QString& path, const QByteArray& bytes);

// Replaces to by a copy of from. A source that cannot be read throws FileError
// "无法读取文件“<from>”：<reason>".
void copy(const QString& from, const QString& to);

// Moves a file that another writer has just made (the document engine's partial file)
// over target: written must exist and be non-empty; it is synced to disk, renamed over
// target and the folder synced. On failure written is removed, target is left as it
// was and the FileError names target.
void moveOver(const QString& written, const QString& target);

} // namespace VerifiedFile
