#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// What the window asks of a worker process and what the worker answers: one request and
// one answer a message, both ways converted here and nowhere else. A message is a JSON
// line; when it carries a document, the line names its size (byteCount) and the raw
// bytes follow the line, so that documents cross the pipe as they are, not as text.

// Overview values in order: bookmark name, value.
using FieldValues = QList<QPair<QString, QString>>;

enum class WorkerTask {
    // Engine worker (briefing-render), documents passed as files of the window's
    // temporary folder:
    render,     // source → PDF at target, fields written first; answers pages
    generate,   // style + source (the material) → .docx at target, fields written, checked
    check,      // source loads as a word-processing document (allowEmpty: an empty file counts)
    text,       // the text of source (a .doc and the like)
    convert,    // source → Word 2007 (.docx) at target
    importWord, // a Word file from outside: checked, fields written, kept at target, text
    // Parsing worker (briefing-parse), documents carried in the request's bytes:
    setStyle, // the style that compose uses from now on
    compose,  // bytes (a material) composed into the style, fields written; answers bytes
    // bytes (materials one after another, their sizes in sizes) composed as compose does,
    // in one go; answers the briefings one after another, each one's outcome in outcomes
    composeMany,
    readText, // the text of a .docx; reason notDocx for anything else
    sniff,    // whether bytes are encrypted, without loading them
};

// Why a request gave nothing (ok false), or for check and sniff what was found.
enum class WorkerReason {
    none,
    unreadable,       // damaged, empty, or not a Word document
    encrypted,        // asks for a password
    refused,          // beyond what we read: too large, too many parts, nested too deep
    declined,         // the composer does not handle it; the engine may
    notDocx,          // not a zip package: another reader must try
    resultUnreadable, // the made briefing did not open again or lacked the material
    engine,           // the engine failed on it
    style,            // the style did not load
    failed,           // anything else; error says what
    notWord,          // another kind of file (a text file named .docx, say)
};

struct WorkerRequest {
    explicit WorkerRequest(WorkerTask task = WorkerTask::check)
        : task(task)
    {
    }

    WorkerTask task;
    QString name;   // the document's name, for messages
    QString source; // a file the worker reads
    QString style;  // generate: the style's file
    QString target; // a file the worker writes
    QByteArray bytes;
    QList<qint64> sizes; // composeMany: the documents in bytes
    FieldValues fields;
    bool allowEmpty = false;
    bool changeMarks = false; // render: tracked changes print as marks

    // Everything in one object, the bytes as base64.
    QJsonObject toJson() const;
    // Nothing when the object is not a request.
    static std::optional<WorkerRequest> fromJson(const QJsonObject& json);
    // The message's line (without bytes, their count in it) and the bytes after it.
    QByteArray toMessage(qint64 id) const;
    static std::optional<WorkerRequest> fromMessage(const QJsonObject& line, const QByteArray& bytes);

private:
    QJsonObject lineJson() const; // all but the bytes
};

// What became of one of several documents of a request.
struct WorkerOutcome {
    bool ok = false;
    WorkerReason reason = WorkerReason::none;
    QString error;
    qint64 size = 0; // of its part of the answer's bytes
};

struct WorkerAnswer {
    bool ok = false;
    WorkerReason reason = WorkerReason::none;
    QString error; // the worker's text, for the detail of a message
    int pages = 0;
    QString text;
    QByteArray bytes;
    QList<WorkerOutcome> outcomes; // composeMany: one a document, in order

    static WorkerAnswer success() { return {true, WorkerReason::none, {}, 0, {}, {}, {}}; }
    static WorkerAnswer failure(WorkerReason reason, const QString& error = {})
    {
        return {false, reason, error, 0, {}, {}, {}};
    }

    QJsonObject toJson() const;
    static WorkerAnswer fromJson(const QJsonObject& json);
    QByteArray toMessage(const QJsonValue& id) const;
    static WorkerAnswer fromMessage(const QJsonObject& line, const QByteArray& bytes);

private:
    QJsonObject lineJson() const; // all but the bytes
};

namespace WorkerProtocol {
// The key that pairs a request with its answer.
inline constexpr char idKey[] = "id";
// How many raw bytes follow a message's line; -1 when none do, nothing when the count
// is not a size at all.
std::optional<qint64> byteCount(const QJsonObject& line);
QString taskName(WorkerTask task);
QString reasonName(WorkerReason reason);
} // namespace WorkerProtocol
