/*
 * Makes briefings by sending style and material bytes to a parsing worker process through a
 * WorkerChannel, and hands any material or style the worker declines to another BriefingMaker.
 * setStyle must come first: it settles any batch still in flight, resends the style once if the
 * worker is lost, and records which worker start holds it. prepare sends several materials in one
 * request that is not waited for. settle later splits its answer into m_prepared, which make
 * consumes in order. Only when the same bytes and fields come back does make use a prepared
 * result; otherwise it asks the worker for that one material.
 */
#include "generation/ComposingBriefingMaker.h"

#include "worker/WorkerPrograms.h"

#include <utility>

namespace {

// Composing takes milliseconds; a worker that takes this long is stuck on the document.
constexpr int parseTimeout = 20000;

// An empty program name selects the usual parsing worker from WorkerPrograms.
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
        // Only the factory constructor leaves m_engine null, so a borrowed engine is never
        // replaced and the factory runs at most once.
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
    // The start count taken here lets styleInWorker tell that a later start replaced this worker
    // and lacks the style.
    m_styleSentToStart = m_parser.starts();
    return answer;
}

void ComposingBriefingMaker::setStyle(const QByteArray& style, const QString& styleName)
{
    // The channel takes one request at a time, so a batch answer still pending is read off first;
    // what it prepared under the old style is then dropped.
    settle();
    m_prepared.clear();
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
    // Any other decline keeps m_composing false, and the engine now reads the style; its
    // StyleFailure leaves this call.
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

bool ComposingBriefingMaker::styleInWorker()
{
    // A worker that died since the style was sent is replaced by one without it.
    if (m_composing && (!m_parser.isRunning() || m_styleSentToStart != m_parser.starts()) && !sendStyle().ok)
        m_composing = false;
    return m_composing;
}

void ComposingBriefingMaker::prepare(const QList<UpcomingMaterial>& materials, const BriefingFields& fields)
{
    // One request at a time: the batch before this one is taken in first.
    settle();
    // With one material or none, no batch is sent and make asks for each alone.
    if (materials.size() < 2)
        return;
    WorkerRequest request{WorkerTask::composeMany};
    qsizetype total = 0;
    for (const UpcomingMaterial& material : materials)
        total += material.document.size();
    request.bytes.reserve(total);
    for (const UpcomingMaterial& material : materials) {
        request.bytes += material.document;
        request.sizes << material.document.size();
    }
    request.fields = fields;
    try {
        if (!styleInWorker())
            return;
        // Not waited for: the worker composes while the window stores what it has.
        m_parser.send(request);
    } catch (const WorkerFailure&) {
        return;
    }
    // Recorded only after the send succeeded, so settle never waits for an answer to a request
    // that was not sent.
    m_inFlight = materials;
    m_inFlightFields = fields;
}

void ComposingBriefingMaker::settle()
{
    if (m_inFlight.isEmpty())
        return;
    const QList<UpcomingMaterial> materials = std::exchange(m_inFlight, {});
    WorkerAnswer answer;
    try {
        std::optional<WorkerAnswer> taken;
        // Polls until a whole answer arrives; a WorkerFailure drops the batch, leaving every
        // material in it to be made alone.
        while (!(taken = m_parser.typedAnswer()))
            WorkerChannel::waitForAny({&m_parser}, m_parser.timeout());
        answer = *taken;
    } catch (const WorkerFailure&) {
        return;
    }
    // The sizes must exactly tile the bytes: outcomes of 3 and 5 with 8 bytes pass, while 3 and 6
    // with 8 bytes drop the whole batch.
    if (!answer.ok || answer.outcomes.size() != materials.size())
        return;
    qint64 sum = 0;
    for (const WorkerOutcome& outcome : answer.outcomes) {
        if (outcome.size < 0 || outcome.size > answer.bytes.size() - sum)
            return;
        sum += outcome.size;
    }
    if (sum != answer.bytes.size())
        return;
    qint64 at = 0;
    // Slices in order: with sizes 3 and 5, the first briefing is bytes 0 to 2 and the second is
    // bytes 3 to 7.
    for (qsizetype i = 0; i < materials.size(); ++i) {
        const WorkerOutcome& outcome = answer.outcomes[i];
        m_prepared.append(
            {materials[i].document, m_inFlightFields, outcome, answer.bytes.mid(at, outcome.size)});
        at += outcome.size;
    }
}

QByteArray ComposingBriefingMaker::make(const QByteArray& material, const QString& materialName,
                                        const BriefingFields& fields)
{
    m_lastComposed = false;
    if (m_prepared.isEmpty())
        settle();
    if (!m_prepared.isEmpty()) {
        Prepared prepared = m_prepared.takeFirst();
        // The same bytes (shared, not merely equal) with the same fields.
        if (prepared.material.constData() == material.constData() &&
            prepared.material.size() == material.size() && fields == prepared.fields)
            return finish(prepared.outcome, prepared.briefing, material, materialName, fields);
        // A mismatch means the caller left the prepared order, so every prepared briefing is
        // discarded.
        settle();
        m_prepared.clear();
    }
    // Asked even when the composer has no style: the worker still tells an encrypted
    // material before the engine tries it.
    WorkerRequest request{WorkerTask::compose};
    request.bytes = material;
    request.name = materialName;
    request.fields = fields;
    WorkerAnswer answer;
    try {
        // The result is ignored: a worker without the style is still asked, so that it can report
        // an encrypted material.
        styleInWorker();
        answer = m_parser.askWhileEventsFlow(request);
    } catch (const WorkerFailure& failure) {
        throw MaterialSkipped(
            SkipReason::unreadable,
            QStringLiteral("读取素材“%1”时工作进程出错：%2").arg(materialName, failure.message()));
    }
    return finish({answer.ok, answer.reason, answer.error, answer.bytes.size()}, answer.bytes, material,
                  materialName, fields);
}

QByteArray ComposingBriefingMaker::finish(const WorkerOutcome& outcome, const QByteArray& briefing,
                                          const QByteArray& material, const QString& materialName,
                                          const BriefingFields& fields)
{
    if (outcome.ok) {
        m_lastComposed = true;
        m_lastReason.clear();
        ++m_composed;
        return briefing;
    }
    // Encrypted and refused materials are skipped without the engine; every other decline goes to
    // the engine, whose exceptions pass to the caller.
    if (outcome.reason == WorkerReason::encrypted)
        throw MaterialSkipped(SkipReason::encrypted,
                              QStringLiteral("素材“%1”已加密，无法读取。").arg(materialName));
    if (outcome.reason == WorkerReason::refused)
        throw MaterialSkipped(SkipReason::tooLarge,
                              QStringLiteral("素材“%1”过大或嵌套过深，无法读取。").arg(materialName));
    m_lastReason = outcome.error;
    styleForEngine();
    QByteArray made = engine().make(material, materialName, fields);
    ++m_engineMade;
    return made;
}
