#pragma once

#include "common/Refusal.h"

#include <QString>
#include <stdexcept>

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

    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    Refusal::Cause cause() const { return m_cause; }

private:
    QString m_message;
    QString m_detail;
    Refusal::Cause m_cause;
};
