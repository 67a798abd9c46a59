#pragma once

#include <QString>

// Why a file, a database or a server refused what the program asked, said to the user
// in one sentence: what happened and what to do. The text the driver, the engine or
// the system gave stays out of it; it goes into the message's details.
namespace Refusal {

enum class Cause {
    Unknown, // the caller's own sentence stands
    ReadOnly,
    DiskFull,
    Busy,
    NoAccess,
    Damaged,
    NotProject,
    OtherVersion,
    FolderInPlace,
    Missing,
    ProjectMissing,
    ConnectionLost,
    WrongPassword,
};

// errno of a file operation.
Cause fromErrno(int error);
// An SQLite result code; extended codes are reduced to their primary code.
Cause fromSqlite(int resultCode);
// A PostgreSQL failure: its SQLSTATE (may be empty when the connection is gone), the
// driver's text, and whether Qt classed it as a connection error.
Cause fromServer(const QString& sqlState, const QString& text, bool connectionError);
// The engine refused to store into folder: the engine's own code says only "I/O", so
// the folder tells whether the disk is full or read-only, by writing a small file there
// and removing it.
Cause fromStore(const QString& folder);

// The sentence for a cause; file names the file concerned where the sentence has one.
// Empty for Unknown.
QString sentence(Cause cause, const QString& file = {});

} // namespace Refusal
