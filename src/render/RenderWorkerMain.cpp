// The rendering worker: a process with a document engine of its own, serving requests
// on stdin until it closes (WorkerService). Confined before the engine starts: it sees
// the system, the engine and the folder it exchanges files through with the window
// (--exchange), and no other file of the user's; no network; limited memory and CPU.

#include "common/AppError.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "render/RenderRequests.h"
#include "sandbox/WorkerSandbox.h"
#include "worker/WorkerLimits.h"
#include "worker/WorkerPrograms.h"
#include "worker/WorkerService.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <iostream>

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
    service.setBeforeEach([&limits] { return WorkerSandbox::limitCpuSeconds(limits.cpuSecondsPerRequest); });
    RenderRequests::serveOn(service);
    const int code = service.serve();
    DocumentEngine::endProcess(code);
}
