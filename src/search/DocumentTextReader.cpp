#include "search/DocumentTextReader.h"

#include "render/WorkerText.h"
#include "worker/WorkerPrograms.h"

#include <utility>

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
    begin(document);
    return finish();
}

void DocumentTextReader::begin(const QByteArray& document)
{
    m_document = document;
    m_sent = false;
    if (document.isEmpty())
        return;
    WorkerRequest request{WorkerTask::readText};
    request.bytes = document;
    try {
        m_parser.send(request);
        m_sent = true;
    } catch (const WorkerFailure&) {
        // Said by finish(); the next document starts a fresh worker.
    }
}

std::optional<QString> DocumentTextReader::finish()
{
    const QByteArray document = std::exchange(m_document, QByteArray());
    if (document.isEmpty())
        return QString();
    if (!std::exchange(m_sent, false))
        return std::nullopt;
    WorkerAnswer answer;
    try {
        answer = m_parser.awaitAnswer();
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
