#include "render/WorkerText.h"

#include "data/ProcessTempFolder.h"
#include "render/RenderWorker.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <QFile>
#include <QTemporaryDir>

WorkerText::WorkerText(const QString& program)
    : m_program(program.isEmpty() ? WorkerPrograms::render() : program)
{
}

WorkerText::~WorkerText() = default;

std::optional<QString> WorkerText::operator()(const QByteArray& document)
{
    // The engine leaves lock files beside what it opens: a folder of this process's own.
    QTemporaryDir folder(ProcessTempFolder::exchangeFolder() + QStringLiteral("text-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("document.doc"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return std::nullopt;
    file.close();
    if (!m_worker)
        m_worker = std::make_unique<WorkerChannel>(m_program, RenderWorker::arguments());
    try {
        WorkerRequest request{WorkerTask::text};
        request.source = path;
        const WorkerAnswer answer = m_worker->ask(request);
        if (!answer.ok)
            return std::nullopt;
        return answer.text;
    } catch (const AppError&) {
        return std::nullopt; // a worker that died is started afresh by the next request
    }
}
