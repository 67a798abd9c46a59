/*
 * Handles the rendering worker's requests to render a document to PDF and to convert one to Word,
 * and registers these and the other task handlers on a WorkerService. render() first tries
 * PdfRendering with a filter chosen from the source's first eight bytes. It falls back to the
 * engine path when no filter matches, when that attempt throws AppError, or when it gives no page
 * count. The engine path loads the document in OfficeDocument, writes field values into bookmarks
 * and saves it as PDF. StepTimes marks each step of a render.
 */
#include "render/RenderRequests.h"

#include "common/AppError.h"
#include "frame/OfficeDocument.h"
#include "render/GenerationRequests.h"
#include "render/ImportRequests.h"
#include "render/PdfRendering.h"
#include "render/StepTimes.h"
#include "render/TextRequests.h"
#include "worker/WorkerPrograms.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

namespace {

// Tests make the worker crash on the document of a given name.
void abortIfAsked(const WorkerRequest& request)
{
    // Aborts only when the variable is non-empty and equals request.name exactly.
    const QByteArray abortOn = qgetenv(WorkerPrograms::abortOnVariable);
    if (!abortOn.isEmpty() && QString::fromUtf8(abortOn) == request.name)
        std::abort();
}

QByteArray headOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty head, and a shorter file gives fewer than eight
    // bytes; filterOf decides from whatever comes back.
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

} // namespace

WorkerAnswer RenderRequests::render(const WorkerRequest& request)
{
    abortIfAsked(request);
    StepTimes times;
    WorkerAnswer answer = WorkerAnswer::success();
    const QString filter = PdfRendering::filterOf(headOf(request.source));
    if (!filter.isEmpty()) {
        try {
            const std::optional<int> pages = PdfRendering::render(
                request.source, request.target, filter, request.fields, request.name, request.changeMarks);
            times.mark("hidden");
            // No page count means the direct path declined, so the engine path below renders
            // instead.
            if (pages) {
                answer.pages = *pages;
                return answer;
            }
        } catch (const AppError&) {
            // Not what its first bytes said (an ODF file is a zip too): the engine's
            // detection decides, as below.
            times.mark("refused");
        }
    }
    OfficeDocument document(request.source);
    times.mark("load");
    for (const auto& [field, value] : request.fields)
        document.setBookmarkText(field, value);
    // Removing the old target first means the size check below sees only what this save wrote.
    QFile::remove(request.target);
    const QByteArray url = QUrl::fromLocalFile(request.target).toEncoded();
    // A briefing in the book reads as its changes accepted, unless the marks are asked for.
    document.setChangeMarksShown(request.changeMarks);
    // A save that reports success but leaves no file, or an empty one, still counts as a failure.
    if (!document.lok().saveAs(url.constData(), "pdf") || QFileInfo(request.target).size() <= 0)
        throw AppError(QStringLiteral("无法把交底“%1”导出为PDF。").arg(request.name));
    answer.pages = document.lok().getParts();
    times.mark("export");
    return answer;
}

WorkerAnswer RenderRequests::convert(const WorkerRequest& request)
{
    abortIfAsked(request);
    OfficeDocument document(request.source);
    QFile::remove(request.target);
    document.exportWord(request.target);
    if (QFileInfo(request.target).size() <= 0)
        throw AppError(QStringLiteral("无法把交底“%1”转换为 Word 文档。").arg(request.name));
    return WorkerAnswer::success();
}

void RenderRequests::serveOn(WorkerService& service)
{
    service.add(WorkerTask::render, render);
    service.add(WorkerTask::generate, GenerationRequests::generate);
    service.add(WorkerTask::check, GenerationRequests::check);
    service.add(WorkerTask::text, TextRequests::text);
    service.add(WorkerTask::convert, convert);
    service.add(WorkerTask::importWord, ImportRequests::importWord);
}
