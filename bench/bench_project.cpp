// A project window on a project of 10,000 briefings: the load step until the index
// tree is shown; the first click on a two-page briefing right after the window is shown,
// with the engine started in the background as the program does; and click-to-shown
// once the engine is warm: on a briefing not shown recently (a load), on one shown a
// moment ago (kept loaded), and on the next one after an idle pause (loaded ahead).
#include "BenchDocuments.h"
#include "BenchFigures.h"
#include "BenchProgram.h"
#include "LargeProject.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentEngine.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>

namespace {

QModelIndex briefingNode(TFrmChild& window, int n)
{
    auto* model = qobject_cast<RecordTreeModel*>(window.indexTree()->model());
    return model->index(n, 0, model->index(0, 0));
}

// Until the briefing is on screen, also when it waits for the engine's start.
double clickToShown(TFrmChild& window, int n)
{
    QElapsedTimer timer;
    timer.start();
    window.indexTree()->setCurrentIndex(briefingNode(window, n));
    window.cxDBTreeIndexClick();
    while (window.documentPane().frame().DocumentPath().isEmpty() && !timer.hasExpired(120000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    window.documentPane().frame().view()->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Lets the window idle, as a reader does, and returns the longest time the window
// thread was kept from its events meanwhile: what a click at the worst moment waits.
double idle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    qint64 longest = 0;
    while (!timer.hasExpired(milliseconds)) {
        QElapsedTimer round;
        round.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longest = std::max(longest, round.nsecsElapsed());
    }
    return longest / 1e6;
}

QString figures(const QList<double>& times)
{
    return QStringLiteral("median %1 ms, min %2 ms, max %3 ms (x%4)")
        .arg(median(times), 0, 'f', 1)
        .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 1)
        .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1)
        .arg(times.size());
}

} // namespace

// The briefing is made with an engine in a process of its own, so that this process
// starts its engine as the program does.
QByteArray briefingFromChild(const QString& work)
{
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-briefing"), work});
    QFile file(work + QStringLiteral("/briefing.docx"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--make-briefing") {
        twoPageBriefing(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)), QString::fromLocal8Bit(argv[2]));
        DocumentEngine::endProcess(0);
    }
    QTextStream out(stdout);
    // The build's parsing worker is not beside the bench.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, BRIEFING_PARSE_WORKER_PATH);
    QTemporaryDir dir;
    const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
    const ProgramPaths program = makeProgramFolder(dir.path());
    const QString project = dir.filePath(QStringLiteral("large.KXF"));
    QFile::copy(built.projectTemplate(), project);
    const QByteArray briefing = briefingFromChild(dir.path());
    fillLargeProject(project, [&](int) { return briefing; });
    out << "project: " << largeProjectRecords << " records with a " << briefing.size() / 1024
        << " KB briefing each, " << QFile(project).size() / (1024 * 1024) << " MB\n";

    // As the program starts: the engine in the background while the splash shows, from
    // one to 2.5 seconds, until the engine runs.
    QElapsedTimer sinceStart;
    sinceStart.start();
    DocumentEngine::instance().startInBackground();
    while (sinceStart.elapsed() < 2500 &&
           (sinceStart.elapsed() < 1000 || DocumentEngine::instance().isStarting()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double splash = sinceStart.nsecsElapsed() / 1e6;

    TFrmChild window(program);
    window.setLocation(ProjectLocation::ofFile(project));
    window.resize(1200, 800);
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    window.show();
    loaded.wait(30000);
    window.indexTree()->expand(window.indexTree()->model()->index(0, 0));
    window.indexTree()->viewport()->repaint();
    const double shown = timer.nsecsElapsed() / 1e6;
    out << QStringLiteral("load step, tree shown: %1 ms after the 500 ms delay (%2 ms from show), +%3 MB\n")
               .arg(shown - 500, 0, 'f', 1)
               .arg(shown, 0, 'f', 1)
               .arg(residentMegabytes() - before, 0, 'f', 1);

    const bool ready = DocumentEngine::instance().isStarted();
    const double first = clickToShown(window, 0);
    out << QStringLiteral(
               "first click after the window is shown: %1 ms (engine %2 at the click, %3 ms after its "
               "start began)\n")
               .arg(first, 0, 'f', 1)
               .arg(ready ? QStringLiteral("running") : QStringLiteral("still starting"))
               .arg(sinceStart.nsecsElapsed() / 1e6 - first, 0, 'f', 1);
    out << QStringLiteral("splash shown for %1 ms\n").arg(splash, 0, 'f', 1);
    clickToShown(window, 1);
    // Rounds alternate the three kinds of click, each round on briefings of its own: two
    // not shown recently, clicked at once one after the other (nothing loads ahead), the
    // first of them again, and after a pause of reading the one below it.
    QList<double> loads, kept, ahead, blocks;
    int documents = 0;
    for (int round = 0; round < 10; ++round) {
        const int first = 24 + 7 * round;
        loads << clickToShown(window, first);
        loads << clickToShown(window, first + 3);
        kept << clickToShown(window, first);
        blocks << idle(3000);
        ahead << clickToShown(window, first + 1);
        documents = std::max(documents, OfficeDocument::openInEngine());
    }
    out << QStringLiteral("click to shown, warm, not shown recently (loads): %1\n").arg(figures(loads));
    out << QStringLiteral("click to shown, warm, shown a moment ago (kept loaded): %1\n").arg(figures(kept));
    out << QStringLiteral("click to shown, warm, next one after an idle pause (loaded ahead): %1\n")
               .arg(figures(ahead));
    out << QStringLiteral("longest wait of a click during loading ahead: %1\n").arg(figures(blocks));
    out << QStringLiteral("documents open in the engine: at most %1; load %2\n")
               .arg(documents)
               .arg(loadAverage());
    out << "targets: load step under 300 ms, click to shown under 60 ms\n";
    window.closeAgreed();
    return 0;
}
