#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class WorkerChannel;

// The text of Word files that are not .docx (.doc), read by the engine of a rendering
// worker (briefing-render) that stays up for further documents. Blocking; use it on one
// thread at a time.
class WorkerText {
public:
    explicit WorkerText(const QString& program = {});
    ~WorkerText();
    WorkerText(const WorkerText&) = delete;
    WorkerText& operator=(const WorkerText&) = delete;

    // Nothing when the engine cannot load the bytes or the worker fails.
    std::optional<QString> operator()(const QByteArray& document);

private:
    QString m_program;
    std::unique_ptr<WorkerChannel> m_worker;
};
