/*
 * Drives a rendering worker process through its channel. begin() builds a render request from the
 * caller's arguments and sends it. finished() polls for a typed answer and turns it into a page
 * count. render() joins the two by waiting on the channel until an answer arrives. convertToWord()
 * asks in one blocking call. Failed answers become AppError carrying the worker's error text.
 */
#include "render/RenderWorker.h"

#include "data/ProcessTempFolder.h"
#include "worker/WorkerPrograms.h"

QString RenderWorker::defaultProgram()
{
    return WorkerPrograms::render();
}

QStringList RenderWorker::arguments()
{
    return {QLatin1String(WorkerPrograms::exchangeOption), ProcessTempFolder::exchangeFolder()};
}

RenderWorker::RenderWorker(const QString& program)
    : m_channel(program, arguments())
{
}

void RenderWorker::begin(const QString& source, const QString& pdf, const QString& name,
                         const FieldValues& fields, bool changeMarks)
{
    WorkerRequest request{WorkerTask::render};
    request.source = source;
    request.target = pdf;
    request.name = name;
    request.fields = fields;
    request.changeMarks = changeMarks;
    m_channel.send(request);
}

std::optional<int> RenderWorker::finished()
{
    if (const std::optional<WorkerAnswer> answer = m_channel.typedAnswer())
        return pagesOf(*answer);
    return std::nullopt;
}

int RenderWorker::pagesOf(const WorkerAnswer& answer)
{
    if (!answer.ok)
        throw AppError(answer.error);
    return answer.pages;
}
int RenderWorker::render(const QString& source, const QString& pdf, const QString& name,
                         const FieldValues& fields, bool changeMarks)
{
    begin(source, pdf, name, fields, changeMarks);
    // Each pass waits at most the channel's timeout and then polls again; the loop ends only when
    // finished() gives a count or something throws.
    for (;;) {
        if (const std::optional<int> pages = finished())
            return *pages;
        WorkerChannel::waitForAny({&m_channel}, m_channel.timeout());
    }
}

void RenderWorker::convertToWord(const QString& source, const QString& docx, const QString& name)
{
    WorkerRequest request{WorkerTask::convert};
    request.source = source;
    request.target = docx;
    request.name = name;
    const WorkerAnswer answer = m_channel.ask(request);
    if (!answer.ok)
        throw AppError(answer.error);
}
