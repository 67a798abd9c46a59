// Automatic generation's document work: 50 briefings from the bundled library's
// materials and its first style, made by the worker process (what the project window
// uses) and, for comparison, in this process's own frame (what it used before).
// Prints briefings per second, this process's memory before and after each run, and
// the worker's memory.
#include "BenchProgram.h"
#include "FrameBriefingMaker.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentEngine.h"
#include "frame/FramerControl.h"
#include "generation/WorkerBriefingMaker.h"
#include "render/RenderWorker.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Materials are used in turn when there are fewer. With 12 materials, briefing 13 reuses the
// first.
constexpr int briefings = 50;

// Read once from the library, so neither run's clock includes database reads.
struct Library {
    QByteArray style;
    QList<QPair<QString, QByteArray>> materials;
};

Library readLibrary(const QString& path)
{
    Connection connection(path);
    Library library;
    Recordset styles(connection);
    styles.open(Statements::templateStyles());
    // Only the first row of the style statement is used; its OLE column holds the document bytes.
    styles.first();
    library.style = styles.value(QStringLiteral("OLE")).toByteArray();
    Recordset materials(connection);
    materials.open(Statements::materialAll());
    for (materials.first(); !materials.eof(); materials.next()) {
        // Only materials with Tid 2 are kept. run needs at least one, since it picks materials by
        // n modulo their count.
        if (materials.value(QStringLiteral("Tid")).toInt() == 2)
            library.materials.append({materials.value(QStringLiteral("Name")).toString(),
                                      materials.value(QStringLiteral("OLE")).toByteArray()});
    }
    return library;
}

// The same five fields are written into every briefing by both makers.
const BriefingFields fields{{QStringLiteral("工程名称"), QStringLiteral("滨江花园二期住宅工程")},
                            {QStringLiteral("建设单位"), QStringLiteral("滨江置业有限公司")},
                            {QStringLiteral("施工单位"), QStringLiteral("墨川建设工程有限公司")},
                            {QStringLiteral("监理单位"), QStringLiteral("江城监理咨询有限公司")},
                            {QStringLiteral("交底日期"), QStringLiteral("2026年12月13日")}};

// Makes the briefings; returns how many were made.
int run(BriefingMaker& maker, const Library& library, const QString& label, QTextStream& out,
        const std::function<QString()>& extra = {})
{
    // setStyle runs before the timer starts, so any engine start it causes stays outside the
    // measured time.
    maker.setStyle(library.style, QStringLiteral("施工技术交底记录"));
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    int made = 0;
    for (int n = 0; n < briefings; ++n) {
        const auto& [name, material] = library.materials.at(n % library.materials.size());
        try {
            // An empty result is not counted. A thrown AppError is printed, and the loop moves on
            // to the next material.
            if (!maker.make(material, name, fields).isEmpty())
                ++made;
        } catch (const AppError& error) {
            out << label << ": " << name << ": " << error.message() << "\n";
        }
        // extra, when given, is sampled after every tenth briefing: at 10, 20, 30, 40 and 50.
        if (extra && (n + 1) % 10 == 0)
            out << label << QStringLiteral(" after %1: %2\n").arg(n + 1).arg(extra());
    }
    // made / seconds is the rate; 40 briefings in 5 s prints 8.00 per second.
    const double seconds = timer.nsecsElapsed() / 1e9;
    out << QStringLiteral("%1: %2 briefings in %3 s: %4 per second; this process %5 MB before, %6 MB after\n")
               .arg(label)
               .arg(made)
               .arg(seconds, 0, 'f', 2)
               .arg(made / seconds, 0, 'f', 2)
               .arg(before, 0, 'f', 1)
               .arg(residentMegabytes(), 0, 'f', 1);
    out.flush();
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const ProgramPaths program = makeProgramFolder(dir.path());
    const Library library = readLibrary(program.libraryDatabase());
    // A variable already set in the environment is kept; only unset ones point at the workers
    // built beside the bench.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::renderVariable))
        qputenv(WorkerPrograms::renderVariable, RENDER_WORKER);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    DocumentEngine::instance().useProcessProfile();

    {
        // The worker's engine starts with the style check, before the clock runs.
        WorkerBriefingMaker worker;
        // The worker maker lives only in this block, so it is gone before the in-window run
        // begins.
        run(worker, library, QStringLiteral("worker"), out, [&worker] {
            return QStringLiteral("worker %1 MB, %2 started")
                .arg(worker.workerMegabytes(), 0, 'f', 1)
                .arg(worker.channel().starts());
        });
    }

    // The in-window path: this process's engine, started before the clock runs.
    TFramerControl frame;
    QLabel panel;
    // The empty file is created only so the frame has something to open, which brings the engine
    // up; it is closed again at once.
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    QFile(empty).open(QIODevice::WriteOnly);
    frame.OpenDocument(empty);
    frame.CloseDocument();
    FrameBriefingMaker inWindow(frame, panel, program);
    run(inWindow, library, QStringLiteral("in-window frame"), out);
    out << "targets: the worker no slower than the in-window path (about 8 per second), this process's "
           "memory "
           "flat\n";
    out.flush();
    DocumentEngine::endProcess(0);
}
