#include "render/WordFileCheck.h"

#include "data/ProcessTempFolder.h"
#include "render/GenerationProtocol.h"
#include "render/RenderWorker.h"
#include "render/WorkerChannel.h"

#include <QFile>
#include <QTemporaryDir>

WordFileCheck::Result WordFileCheck::check(const QString& path, const QString& program)
{
    // The engine leaves lock files beside what it opens (and a crash leaves them
    // there): it reads a copy in this process's own folder.
    QTemporaryDir folder(ProcessTempFolder::ofProcess().path() + QStringLiteral("check-XXXXXX"));
    const QString copy = folder.filePath(QStringLiteral("document.dat"));
    if (!folder.isValid() || !QFile::copy(path, copy)) {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            return Result::unreadable;
        throw AppError(QStringLiteral("无法在临时文件夹中复制文件“%1”。").arg(path));
    }
    WorkerChannel worker(program.isEmpty() ? RenderWorker::defaultProgram() : program);
    const QJsonObject answer =
        worker.request({{QLatin1String(RenderProtocol::kind), QLatin1String(GenerationProtocol::check)},
                        {QStringLiteral("path"), copy},
                        {QStringLiteral("allowEmpty"), false}});
    const QString result = answer.value(QStringLiteral("result")).toString();
    if (result == QLatin1String(GenerationProtocol::word))
        return Result::word;
    if (result == QLatin1String(GenerationProtocol::encrypted))
        return Result::encrypted;
    if (result == QLatin1String(GenerationProtocol::unreadable))
        return Result::unreadable;
    throw WorkerFailure(answer.value(QStringLiteral("error")).toString());
}
