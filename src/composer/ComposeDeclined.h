#pragma once

#include <QString>
#include <stdexcept>

// The composer does not handle something in a style or material; the engine path makes
// that briefing instead. Never shown to a user: the reason is for logs and tests.
class ComposeDeclined : public std::runtime_error {
public:
    explicit ComposeDeclined(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason)
    {
    }

    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
