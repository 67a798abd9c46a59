#pragma once

#include "common/AppError.h"

#include <QThread>
#include <functional>
#include <optional>

class QObject;

// Runs work on a thread of its own and tells receiver's thread when it ended: done gets
// nothing when work ran to its end, or the failure it threw as an AppError (whatever was
// thrown: AppError::fromCurrent). Nothing thrown on the thread ends the process. done is
// not called once receiver is gone. The caller owns the returned, started thread: it
// waits for it and deletes it (in done at the latest, or before receiver goes).
using BackgroundDone = std::function<void(const std::optional<AppError>& failure)>;
QThread* runInBackground(QObject* receiver, std::function<void()> work, BackgroundDone done,
                         QThread::Priority priority = QThread::InheritPriority);
