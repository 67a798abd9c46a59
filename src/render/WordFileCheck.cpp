/*
 * Decides whether a file is a Word document in two worker stages. check() reads at most
 * maxFileBytes into memory and has the parsing worker sniff the bytes. Only when that says word
 * does it write a copy into a temporary folder inside the exchange folder and ask a rendering
 * worker to load it. resultOf maps each answer to a Result; every other failure reason becomes
 * WorkerFailure.
 */
#include "render/WordFileCheck.h"

#include "data/ProcessTempFolder.h"
#include "render/RenderWorker.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

std::optional<WordFileCheck::Result> resultOf(const WorkerAnswer& answer)
{
    if (answer.ok)
        return WordFileCheck::Result::word;
    // Any reason other than these three gives nothing, and callers then throw WorkerFailure with
    // the answer's error.
    switch (answer.reason) {
    case WorkerReason::encrypted: return WordFileCheck::Result::encrypted;
    case WorkerReason::unreadable: return WordFileCheck::Result::unreadable;
    case WorkerReason::refused: return WordFileCheck::Result::refused;
    default: return std::nullopt;
    }
}

} // namespace

WordFileCheck::Result WordFileCheck::sniff(const QByteArray& bytes, const QString& parseProgram)
{
    WorkerChannel parser(parseProgram.isEmpty() ? WorkerPrograms::parse() : parseProgram);
    // Bounded work on bytes in memory: a worker that takes longer is stuck.
    parser.setTimeout(10000);
    return sniff(bytes, parser);
}

WordFileCheck::Result WordFileCheck::sniff(const QByteArray& bytes, WorkerChannel& parser)
{
    WorkerRequest request{WorkerTask::sniff};
    request.bytes = bytes;
    const WorkerAnswer answer = parser.ask(request);
    if (const std::optional<Result> result = resultOf(answer))
        return *result;
    throw WorkerFailure(answer.error);
}

WordFileCheck::Result WordFileCheck::check(const QString& path, const QString& renderProgram,
                                           const QString& parseProgram)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return Result::unreadable;
    // The size check before reading refuses a large file unread. The check after reading catches a
    // file that grew in between, since read asks for one byte more than the limit.
    if (source.size() > maxFileBytes)
        return Result::refused;
    const QByteArray bytes = source.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes)
        return Result::refused;
    source.close();

    // Any sniff result other than word ends the check here, so the engine never loads bytes that
    // were found encrypted, refused or unreadable.
    if (const Result sniffed = sniff(bytes, parseProgram); sniffed != Result::word)
        return sniffed;

    // The engine leaves lock files beside what it opens (and a crash leaves them
    // there): it reads a copy in this process's own folder.
    QTemporaryDir folder(ProcessTempFolder::exchangeFolder() + QStringLiteral("check-XXXXXX"));
    const QString copy = folder.filePath(QStringLiteral("document.dat"));
    QFile out(copy);
    if (!folder.isValid() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !out.flush())
        throw AppError(QStringLiteral("无法在临时文件夹中复制文件“%1”。").arg(path));
    out.close();
    // The rendering worker is started with the exchange folder, the same folder the copy sits in.
    WorkerChannel engine(renderProgram.isEmpty() ? WorkerPrograms::render() : renderProgram,
                         RenderWorker::arguments());
    WorkerRequest load{WorkerTask::check};
    load.source = copy;
    // folder is still in scope, so the copy exists while the worker loads it; it is removed when
    // check returns.
    const WorkerAnswer answer = engine.ask(load);
    if (const std::optional<Result> result = resultOf(answer))
        return *result;
    throw WorkerFailure(answer.error);
}
