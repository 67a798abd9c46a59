#include "search/DocumentTextReader.h"

#include "render/WorkerText.h"
#include "worker/WorkerPrograms.h"

namespace {

// Reading a .docx takes milliseconds; a worker that takes this long is stuck on it.
constexpr int parseTimeout = 20000;

} // namespace

DocumentTextReader::DocumentTextReader(Engine engine)
    : m_engine(engine)
    , m_parser(WorkerPrograms::parse())
{
    m_parser.setTimeout(parseTimeout);
}

DocumentTextReader::~DocumentTextReader() = default;

std::optional<QString> DocumentTextReader::operator()(const QByteArray& document)
{
    if (document.isEmpty())
        return QString();
    WorkerRequest request{WorkerTask::readText};
    request.bytes = document;
    WorkerAnswer answer;
    try {
        answer = m_parser.ask(request);
    } catch (const WorkerFailure&) {
        return std::nullopt; // the next document starts a fresh worker
    }
    if (answer.ok)
        return answer.text;
    if (answer.reason != WorkerReason::notDocx || m_engine == Engine::leftOut)
        return std::nullopt;
    if (!m_engineText)
        m_engineText = std::make_unique<WorkerText>();
    return (*m_engineText)(document);
}
