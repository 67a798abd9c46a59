#include "generation/ComposingBriefingMaker.h"

#include "worker/WorkerPrograms.h"

namespace {

// Composing takes milliseconds; a worker that takes this long is stuck on the document.
constexpr int parseTimeout = 20000;

QString parseProgramOr(const QString& program)
{
    return program.isEmpty() ? WorkerPrograms::parse() : program;
}

} // namespace

ComposingBriefingMaker::ComposingBriefingMaker(BriefingMaker& engine, const QString& parseProgram)
    : m_engine(&engine)
    , m_parser(parseProgramOr(parseProgram))
{
    m_parser.setTimeout(parseTimeout);
}

ComposingBriefingMaker::ComposingBriefingMaker(std::function<std::unique_ptr<BriefingMaker>()> engineFactory,
                                               const QString& parseProgram)
    : m_engineFactory(std::move(engineFactory))
    , m_parser(parseProgramOr(parseProgram))
{
    m_parser.setTimeout(parseTimeout);
}

BriefingMaker& ComposingBriefingMaker::engine()
{
    if (!m_engine) {
        m_ownEngine = m_engineFactory();
        m_engine = m_ownEngine.get();
    }
    return *m_engine;
}

WorkerAnswer ComposingBriefingMaker::sendStyle()
{
    WorkerRequest request{WorkerTask::setStyle};
    request.bytes = m_style;
    request.name = m_styleName;
    const WorkerAnswer answer = m_parser.askWhileEventsFlow(request);
    m_styleSentToStart = m_parser.starts();
    return answer;
}

void ComposingBriefingMaker::setStyle(const QByteArray& style, const QString& styleName)
{
    m_style = style;
    m_styleName = styleName;
    m_engineHasStyle = false;
    m_composing = false;
    WorkerAnswer answer;
    // A worker lost while it reads the style is replaced once.
    for (int attempt = 1;; ++attempt) {
        try {
            answer = sendStyle();
            break;
        } catch (const WorkerFailure& failure) {
            if (attempt >= 2)
                throw StyleFailure(QStringLiteral("读取交底样式“%1”时工作进程出错，没有生成交底：%2")
                                       .arg(styleName, failure.message()));
        }
    }
    if (answer.ok) {
        m_composing = true;
        return;
    }
    if (answer.reason == WorkerReason::encrypted)
        throw StyleFailure(QStringLiteral("交底样式“%1”已加密，无法打开，没有生成交底。").arg(styleName));
    if (answer.reason == WorkerReason::refused)
        throw StyleFailure(
            QStringLiteral("交底样式“%1”过大或嵌套过深，无法使用，没有生成交底。请换用其他样式。")
                .arg(styleName));
    m_lastReason = answer.error;
    // Every briefing goes through the engine: let it judge the style now.
    styleForEngine();
}

void ComposingBriefingMaker::styleForEngine()
{
    if (m_engineHasStyle)
        return;
    engine().setStyle(m_style, m_styleName);
    m_engineHasStyle = true;
}

QByteArray ComposingBriefingMaker::make(const QByteArray& material, const QString& materialName,
                                        const BriefingFields& fields)
{
    m_lastComposed = false;
    // Asked even when the composer has no style: the worker still tells an encrypted
    // material before the engine tries it.
    WorkerRequest request{WorkerTask::compose};
    request.bytes = material;
    request.name = materialName;
    request.fields = fields;
    WorkerAnswer answer;
    try {
        // A worker that died since the style was sent is replaced by one without it.
        if (m_composing && (!m_parser.isRunning() || m_styleSentToStart != m_parser.starts()) &&
            !sendStyle().ok)
            m_composing = false;
        answer = m_parser.askWhileEventsFlow(request);
    } catch (const WorkerFailure& failure) {
        throw MaterialSkipped(
            SkipReason::unreadable,
            QStringLiteral("读取素材“%1”时工作进程出错：%2").arg(materialName, failure.message()));
    }
    if (answer.ok) {
        m_lastComposed = true;
        m_lastReason.clear();
        ++m_composed;
        return answer.bytes;
    }
    if (answer.reason == WorkerReason::encrypted)
        throw MaterialSkipped(SkipReason::encrypted,
                              QStringLiteral("素材“%1”已加密，无法读取。").arg(materialName));
    if (answer.reason == WorkerReason::refused)
        throw MaterialSkipped(SkipReason::tooLarge,
                              QStringLiteral("素材“%1”过大或嵌套过深，无法读取。").arg(materialName));
    m_lastReason = answer.error;
    styleForEngine();
    QByteArray briefing = engine().make(material, materialName, fields);
    ++m_engineMade;
    return briefing;
}
