#pragma once

#include "common/Refusal.h"

#include <QString>
#include <stdexcept>

// How failures travel in this program:
// - Code that cannot do what it was asked throws AppError with a Chinese message that
//   says what happened and what to do; a driver's, library's or engine's own text goes
//   into the detail. Failures are messages, not crashes: the window stays usable.
// - A command of the user runs inside runCommand (CommandGuard.h): whatever it throws
//   ends in the general error box, and runCommand answers whether the command succeeded.
//   No exception crosses the Qt event loop, nor a model's data(), a paint or a callback
//   of the document engine.
// - Work on another thread runs through runInBackground (Background.h): whatever it
//   throws reaches the thread that started it as an AppError, never std::terminate.
// - Anything else thrown (std::exception, a library's own type) becomes an AppError at
//   these borders through AppError::fromCurrent().
// - A catch that drops a failure says in one line why the failure may be ignored
//   there; catch (...) otherwise only cleans up and throws again.
//
// A failure that stops the running command. Its message is Chinese and is what the
// general error box shows to the user; the detail (a driver's or the engine's own
// text) goes into the box's details, never into the message. The cause tells callers
// that word the failure for their own step (a lost server, a full disk) what it was.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message, const QString& detail = {},
                      Refusal::Cause cause = Refusal::Cause::Unknown)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_detail(detail)
        , m_cause(cause)
    {
    }

    // The exception being handled, as an AppError: itself when it is one, else a Chinese
    // message with the exception's own text (if any) as the detail. Call it only inside
    // a catch block.
    static AppError fromCurrent();

    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    Refusal::Cause cause() const { return m_cause; }

private:
    QString m_message;
    QString m_detail;
    Refusal::Cause m_cause;
};
