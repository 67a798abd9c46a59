#pragma once

#include <QString>
#include <stdexcept>

// A failure that stops the running command. Its text is Chinese and is what the
// general error box shows to the user.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};
