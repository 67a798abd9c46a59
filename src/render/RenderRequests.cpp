#include "render/RenderRequests.h"

#include "common/AppError.h"
#include "frame/OfficeDocument.h"
#include "render/GenerationRequests.h"
#include "render/TextRequests.h"
#include "worker/WorkerPrograms.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdlib>

WorkerAnswer RenderRequests::render(const WorkerRequest& request)
{
    const QByteArray abortOn = qgetenv(WorkerPrograms::abortOnVariable);
    if (!abortOn.isEmpty() && QString::fromUtf8(abortOn) == request.name)
        std::abort();

    OfficeDocument document(request.source);
    for (const auto& [field, value] : request.fields)
        document.setBookmarkText(field, value);
    QFile::remove(request.target);
    const QByteArray url = QUrl::fromLocalFile(request.target).toEncoded();
    if (!document.lok().saveAs(url.constData(), "pdf") || QFileInfo(request.target).size() <= 0)
        throw AppError(QStringLiteral("无法把交底“%1”导出为PDF。").arg(request.name));
    WorkerAnswer answer = WorkerAnswer::success();
    answer.pages = document.lok().getParts();
    return answer;
}

void RenderRequests::serveOn(WorkerService& service)
{
    service.add(WorkerTask::render, render);
    service.add(WorkerTask::generate, GenerationRequests::generate);
    service.add(WorkerTask::check, GenerationRequests::check);
    service.add(WorkerTask::text, TextRequests::text);
}
