#pragma once

#include "worker/WorkerChannel.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class WorkerText;

// The text of stored documents, read by worker processes, never by the calling process:
// a .docx by the parsing worker (briefing-parse), other Word files (.doc) by the engine
// of a rendering worker (briefing-render) started when one first comes, unless the
// engine is left out. Blocking: use it on one thread at a time, off the window's.
class DocumentTextReader {
public:
    enum class Engine { used, leftOut };
    explicit DocumentTextReader(Engine engine = Engine::used);
    ~DocumentTextReader();
    DocumentTextReader(const DocumentTextReader&) = delete;
    DocumentTextReader& operator=(const DocumentTextReader&) = delete;

    // The text; empty for an empty document. Nothing when no worker could read it:
    // damaged, encrypted, beyond what is read, or a worker that died on it.
    std::optional<QString> operator()(const QByteArray& document);

    // The same in two steps, so that the caller works while the worker reads: begin()
    // hands the document over, finish() waits for its text. One document at a time.
    void begin(const QByteArray& document);
    std::optional<QString> finish();

private:
    Engine m_engine;
    WorkerChannel m_parser;
    std::unique_ptr<WorkerText> m_engineText;
    QByteArray m_document; // the one begun
    bool m_sent = false;
};
