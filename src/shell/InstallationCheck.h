#pragma once

#include "data/ProgramPaths.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QTemporaryDir;

// Checks an installation step by step, as "briefing --self-check" and the about box do:
// the document engine, a bundled document shown and exported to PDF through it, the two
// worker programs, the fonts briefings name, the folders the program writes, and the
// library. A step that fails says what is wrong and what to do, and the later steps
// still run (those that need the engine say they could not be checked).
class InstallationCheck {
public:
    // A step answers an empty text when all is well, or the problem and its remedy; an
    // AppError it throws is its problem too.
    struct Step {
        QString name;
        std::function<QString()> run;
    };

    struct Result {
        QString name;
        QString problem; // empty when the step passed

        bool ok() const { return problem.isEmpty(); }
        // "名称：正常", or "名称：" and the problem.
        QString line() const;
    };

    // Uses the document engine as configured; does not start it before the first step.
    explicit InstallationCheck(const ProgramPaths& paths);
    ~InstallationCheck();
    InstallationCheck(const InstallationCheck&) = delete;
    InstallationCheck& operator=(const InstallationCheck&) = delete;

    const QList<Step>& steps() const { return m_steps; }
    // Runs every step in turn; done is called with each result as it comes.
    QList<Result> run(const std::function<void(const Result&)>& done = {});
    static bool passed(const QList<Result>& results);

private:
    QString startEngine();
    QString showAndExport();
    QString workers();
    QString fonts();
    QString writableFolders();
    QString library();
    // The bundled document the later steps load: a style of the library, written to a
    // file the rendering worker may read. Throws AppError when there is none.
    QString sampleDocument();
    // The library the program will use.
    QString libraryFile() const;

    ProgramPaths m_paths;
    QList<Step> m_steps;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_sample;
    QByteArray m_sampleBytes;
};
