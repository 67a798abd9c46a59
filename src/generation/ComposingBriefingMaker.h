#pragma once

#include "generation/BriefingMaker.h"
#include "worker/WorkerChannel.h"

#include <functional>
#include <memory>

// Makes each briefing by composing it in the parsing worker (briefing-parse, no engine)
// when the composer can, and with another maker (the engine path) when the composer
// declines that material or the style. The window never parses a document itself: a
// material that crashes, hangs or exhausts the parsing worker costs that material only
// (skipped, the worker replaced), an encrypted one is skipped before any engine sees it.
// The other maker gets the style only when it is first needed, so a run the composer
// makes whole starts no engine; a style that the composer reads but the engine refuses
// then surfaces as StyleFailure from make() instead of setStyle().
class ComposingBriefingMaker : public BriefingMaker {
public:
    // parseProgram is the parsing worker; empty for the usual one.
    explicit ComposingBriefingMaker(BriefingMaker& engine, const QString& parseProgram = {});
    // The engine path made by the factory when first needed (a worker process starts
    // only when a material or the style declines) and owned by this maker.
    explicit ComposingBriefingMaker(std::function<std::unique_ptr<BriefingMaker>()> engineFactory,
                                    const QString& parseProgram = {});

    void setStyle(const QByteArray& style, const QString& styleName) override;
    QByteArray make(const QByteArray& material, const QString& materialName,
                    const BriefingFields& fields) override;
    // Composes the materials in one request to the parsing worker, not waited for: the
    // worker composes while the window goes on. A worker that fails on them leaves each
    // to be made alone, so that the one at fault is the one skipped.
    void prepare(const QList<UpcomingMaterial>& materials, const BriefingFields& fields) override;

    // The time one material may take in the parsing worker (milliseconds).
    void setTimeout(int milliseconds) { m_parser.setTimeout(milliseconds); }
    const WorkerChannel& parser() const { return m_parser; }

    // Whether the last make() composed the briefing, and why not when it did not.
    bool lastComposed() const { return m_lastComposed; }
    const QString& lastDeclineReason() const { return m_lastReason; }
    int composedCount() const { return m_composed; }
    int engineCount() const { return m_engineMade; }

private:
    // A briefing composed ahead: the material it was made from and the worker's outcome.
    struct Prepared {
        QByteArray material;
        BriefingFields fields;
        WorkerOutcome outcome;
        QByteArray briefing;
    };

    // Takes in the answer to the batch in flight, if any.
    void settle();
    WorkerAnswer sendStyle();
    // Sends the style again to a worker started since it was sent; false when that worker
    // refuses it.
    bool styleInWorker();
    QByteArray finish(const WorkerOutcome& outcome, const QByteArray& briefing, const QByteArray& material,
                      const QString& materialName, const BriefingFields& fields);
    void styleForEngine();
    BriefingMaker& engine();

    BriefingMaker* m_engine = nullptr;
    std::function<std::unique_ptr<BriefingMaker>()> m_engineFactory;
    std::unique_ptr<BriefingMaker> m_ownEngine;
    WorkerChannel m_parser;
    bool m_composing = false;
    int m_styleSentToStart = 0; // the parsing worker (by start count) that holds the style
    QByteArray m_style;
    QString m_styleName;
    bool m_engineHasStyle = false;
    bool m_lastComposed = false;
    QString m_lastReason;
    int m_composed = 0;
    int m_engineMade = 0;
    QList<Prepared> m_prepared;         // in the order make() will ask for them
    QList<UpcomingMaterial> m_inFlight; // sent, its answer not yet taken in
    BriefingFields m_inFlightFields;
};
