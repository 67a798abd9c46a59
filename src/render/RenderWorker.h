#pragma once

#include "worker/WorkerChannel.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// Renders Word files to PDF in the worker process "briefing-render", which has its own
// document engine: a document that crashes the engine ends the worker only.
class RenderWorker {
public:
    // The worker beside the running executable, or the one BRIEFING_RENDER_WORKER names.
    static QString defaultProgram();
    // What every rendering worker is started with: the folder it exchanges files through
    // (the only one of the user's it may see, see ProcessTempFolder::exchangeFolder()).
    // Throws AppError when that folder cannot be made.
    static QStringList arguments();
    explicit RenderWorker(const QString& program = defaultProgram());

    // Loads source, writes each value into the bookmark of its name (as the project
    // window does), and exports the result as a PDF file at pdf. Returns the page
    // count. name is the briefing's name, for messages. Throws AppError with the
    // engine's text when the document cannot be rendered, WorkerFailure when the
    // worker died or did not answer (the next call starts a new worker). Tracked
    // changes read as accepted, without marks, unless changeMarks.
    int render(const QString& source, const QString& pdf, const QString& name, const FieldValues& fields,
               bool changeMarks = false);

    // The same in two steps, so that several workers render at once: begin() sends
    // the request; finished() gives the page count once the worker has answered
    // (nothing while it is still at it) and throws as render() does. begin() may be
    // called again before the answer: the worker renders the documents in turn, and
    // finished() answers for the oldest; when the worker dies, every document it had
    // is dropped (the oldest's finished() throws WorkerFailure).
    void begin(const QString& source, const QString& pdf, const QString& name, const FieldValues& fields,
               bool changeMarks = false);
    std::optional<int> finished();
    // Writes source as a Word 2007 file at docx. Throws as render() does.
    void convertToWord(const QString& source, const QString& docx, const QString& name);

    bool isBusy() const { return m_channel.isBusy(); }

    WorkerChannel& channel() { return m_channel; }

private:
    static int pagesOf(const WorkerAnswer& answer);

    WorkerChannel m_channel;
};
