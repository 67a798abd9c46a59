#pragma once

#include "data/ProjectLock.h"

#include <QString>

// What the user is told and asked when a project's lock is not simply ours: the lock
// rules of opening a project and of writing over one, apart from the main window.
namespace ProjectLockPrompt {

// How a project opens.
struct Opening {
    bool open = false;      // false: the user cancelled
    QString readOnlyReason; // empty: writable, with the lock held
};

// Takes the lock on path (a writable project file) and, when someone else holds it,
// asks: this user's other window → read-only or cancel; another user or computer →
// read-only, cancel, or take the lock over after a second warning. A folder where no
// lock can be made opens read-only, with a notice.
Opening open(const QString& path, ProjectLock& lock);

// Takes the lock for New or Save As over path; the refusal to show when it cannot be
// taken, empty when it was.
QString refusalToWrite(const QString& path, ProjectLock& lock);

} // namespace ProjectLockPrompt
