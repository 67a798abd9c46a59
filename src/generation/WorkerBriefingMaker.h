#pragma once

#include "generation/BriefingMaker.h"
#include "worker/WorkerChannel.h"

#include <QTemporaryDir>
#include <memory>

// Makes briefings in the worker process (briefing-render) with the worker's own
// document engine, so a material that crashes or hangs the engine costs that material
// only: a worker that dies, or does not answer within the time limit, is reported as
// SkipReason::engineFailed and replaced for the next material. The window's engine is
// not used. The documents pass through files of this process's temporary folder,
// removed when each make() ends.
class WorkerBriefingMaker : public BriefingMaker {
public:
    // program is the worker; empty for the one beside the executable.
    explicit WorkerBriefingMaker(const QString& program = {});
    ~WorkerBriefingMaker() override;

    // Checks that the worker's engine loads the style. Throws StyleFailure naming the
    // style, AppError when the temporary folder cannot take it.
    void setStyle(const QByteArray& style, const QString& styleName) override;
    // Throws MaterialSkipped, StyleFailure (the style stopped loading), or AppError
    // when the temporary folder cannot take the material.
    QByteArray make(const QByteArray& material, const QString& materialName,
                    const BriefingFields& fields) override;

    // The time one material may take before its worker is given up (milliseconds).
    void setTimeout(int milliseconds) { m_channel.setTimeout(milliseconds); }
    // A worker whose resident memory has grown past this many megabytes is ended after
    // the material in hand; the next material starts a fresh one.
    void setMemoryLimit(int megabytes) { m_memoryLimit = megabytes; }
    const WorkerChannel& channel() const { return m_channel; }
    // The worker's resident memory in megabytes; 0 when none runs.
    double workerMegabytes() const;

private:
    QString scratch(const QString& name) const;

    WorkerChannel m_channel;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_stylePath;
    QString m_styleName;
    int m_memoryLimit = 1024;
    int m_made = 0;
};
