// The rendering worker: a process with a document engine of its own, serving requests
// on stdin until it closes (WorkerService). Confined before the engine starts: it sees
// the system, the engine and the folder it exchanges files through with the window
// (--exchange), and no other file of the user's; no network; limited memory and CPU.

#include "common/AppError.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "render/GenerationRequests.h"
#include "render/TextRequests.h"
#include "sandbox/WorkerSandbox.h"
#include "worker/WorkerLimits.h"
#include "worker/WorkerPrograms.h"
#include "worker/WorkerService.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <cstdlib>
#include <iostream>

namespace {

WorkerAnswer render(const WorkerRequest& request)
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString configFile = ProgramPaths::ofApplication().configFile();
    const QSettings config(configFile, QSettings::IniFormat);
    const WorkerLimits limits = WorkerLimits::configured(configFile, 120);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(QLatin1String(WorkerPrograms::exchangeOption));
    const QString exchange = option > 0 ? arguments.value(option + 1) : QString();
    if (!exchange.isEmpty()) {
        // The engine's scratch files and this process's profile go there too.
        qputenv("TMPDIR", QFile::encodeName(exchange));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(exchange));
    }

    DocumentEngine& engine = DocumentEngine::instance();
    engine.configure(config.value(QStringLiteral("Engine/ProgramFolder")).toString(), {});
    // Beside the window's engine: a profile of this process's own.
    try {
        engine.useProcessProfile();
    } catch (const AppError& error) {
        std::cerr << error.message().toStdString() << std::endl;
    }
    SandboxPolicy policy =
        WorkerSandbox::engineWorkerPolicy(engine.profileFolder(), exchange, engine.programFolder());
    // Without an exchange folder (started by hand) only the limits apply.
    policy.filesystem = !exchange.isEmpty();
    policy.addressSpaceBytes = qint64(limits.memoryMegabytes) << 20;
    WorkerSandbox::applySandbox(policy);

    WorkerService service;
    service.setBeforeEach([&limits] { WorkerSandbox::limitCpuSeconds(limits.cpuSecondsPerRequest); });
    service.add(WorkerTask::render, render);
    service.add(WorkerTask::generate, GenerationRequests::generate);
    service.add(WorkerTask::check, GenerationRequests::check);
    service.add(WorkerTask::text, TextRequests::text);
    const int code = service.serve();
    DocumentEngine::endProcess(code);
}
