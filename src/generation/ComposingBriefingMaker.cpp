#include "generation/ComposingBriefingMaker.h"

ComposingBriefingMaker::ComposingBriefingMaker(BriefingMaker& engine)
    : m_engine(&engine)
{
}

ComposingBriefingMaker::ComposingBriefingMaker(std::function<std::unique_ptr<BriefingMaker>()> engineFactory)
    : m_engineFactory(std::move(engineFactory))
{
}

BriefingMaker& ComposingBriefingMaker::engine()
{
    if (!m_engine) {
        m_ownEngine = m_engineFactory();
        m_engine = m_ownEngine.get();
    }
    return *m_engine;
}

void ComposingBriefingMaker::setStyle(const QByteArray& style, const QString& styleName)
{
    m_style = style;
    m_styleName = styleName;
    m_engineHasStyle = false;
    m_composer.reset();
    try {
        m_composer.emplace(style);
    } catch (const DocumentRefused& refused) {
        m_lastReason = refused.reason();
        throw StyleFailure(
            QStringLiteral("交底样式“%1”过大或嵌套过深，无法使用。请换用其他样式。").arg(styleName));
    } catch (const ComposeDeclined& declined) {
        m_lastReason = declined.reason();
        // Every briefing goes through the engine: let it judge the style now.
        styleForEngine();
    }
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
    if (m_composer) {
        try {
            QByteArray briefing = m_composer->compose(material, fields);
            m_lastComposed = true;
            m_lastReason.clear();
            ++m_composed;
            return briefing;
        } catch (const ComposeDeclined& declined) {
            m_lastReason = declined.reason();
        } catch (const DocumentRefused& refused) {
            // Beyond what the program handles: the engine is not given it either.
            m_lastReason = refused.reason();
            throw MaterialSkipped(SkipReason::tooLarge, refused.reason());
        }
    }
    styleForEngine();
    QByteArray briefing = engine().make(material, materialName, fields);
    ++m_engineMade;
    return briefing;
}
