#pragma once

#include <QString>
#include <stdexcept>

// A document exceeds what the program handles at all (too large, too many parts, too
// deeply nested): it is skipped, not handed to the engine. Unlike ComposeDeclined, which
// only means the composer leaves the document to the engine. The reason is for logs.
class DocumentRefused : public std::runtime_error {
public:
    explicit DocumentRefused(const QString& reason)
        : std::runtime_error(reason.toStdString())
        , m_reason(reason)
    {
    }

    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};
