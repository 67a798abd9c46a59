#pragma once

#include "generation/BriefingMaker.h"
#include "generation/DocxComposer.h"

#include <functional>
#include <memory>
#include <optional>

// Makes each briefing with the DocxComposer when it can, and with another maker (the
// engine path) when the composer declines that material or the style. The other maker
// gets the style only when it is first needed, so a run the composer makes whole starts
// no engine; a style that the composer reads but the engine refuses then surfaces as
// StyleFailure from make() instead of setStyle(). A style or material the composer
// refuses (DocumentRefused) goes to no engine: StyleFailure, MaterialSkipped.
class ComposingBriefingMaker : public BriefingMaker {
public:
    explicit ComposingBriefingMaker(BriefingMaker& engine);
    // The engine path made by the factory when first needed (a worker process starts
    // only when a material or the style declines) and owned by this maker.
    explicit ComposingBriefingMaker(std::function<std::unique_ptr<BriefingMaker>()> engineFactory);

    void setStyle(const QByteArray& style, const QString& styleName) override;
    QByteArray make(const QByteArray& material, const QString& materialName,
                    const BriefingFields& fields) override;

    // Whether the last make() composed the briefing, and why not when it did not.
    bool lastComposed() const { return m_lastComposed; }
    const QString& lastDeclineReason() const { return m_lastReason; }
    int composedCount() const { return m_composed; }
    int engineCount() const { return m_engineMade; }

private:
    void styleForEngine();
    BriefingMaker& engine();

    BriefingMaker* m_engine = nullptr;
    std::function<std::unique_ptr<BriefingMaker>()> m_engineFactory;
    std::unique_ptr<BriefingMaker> m_ownEngine;
    std::optional<DocxComposer> m_composer;
    QByteArray m_style;
    QString m_styleName;
    bool m_engineHasStyle = false;
    bool m_lastComposed = false;
    QString m_lastReason;
    int m_composed = 0;
    int m_engineMade = 0;
};
