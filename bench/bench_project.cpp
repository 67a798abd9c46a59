// A project window on a project of 10,000 briefings: the load step until the index
// tree is shown, and click-to-shown for a two-page briefing once the engine is warm.
#include "BenchDocuments.h"
#include "BenchProgram.h"
#include "LargeProject.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "project/MDIChild.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

namespace {

QModelIndex briefingNode(TFrmChild& window, int n)
{
    auto* model = qobject_cast<RecordTreeModel*>(window.cxDBTreeIndex->model());
    return model->index(n, 0, model->index(0, 0));
}

double clickToShown(TFrmChild& window, int n)
{
    QElapsedTimer timer;
    timer.start();
    window.cxDBTreeIndex->setCurrentIndex(briefingNode(window, n));
    window.cxDBTreeIndexClick();
    window.FramerOffice->view()->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
    const ProgramPaths program = makeProgramFolder(dir.path());
    const QString project = dir.filePath(QStringLiteral("large.KXF"));
    QFile::copy(built.projectTemplate(), project);
    const QByteArray briefing = twoPageBriefing(built, dir.path());
    fillLargeProject(project, [&](int) { return briefing; });
    out << "project: " << largeProjectRecords << " records with a " << briefing.size() / 1024
        << " KB briefing each, " << QFile(project).size() / (1024 * 1024) << " MB\n";

    TFrmChild window(program);
    window.setWindowTitle(project);
    window.resize(1200, 800);
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    const double before = residentMegabytes();
    QElapsedTimer timer;
    timer.start();
    window.show();
    loaded.wait(30000);
    window.cxDBTreeIndex->expand(window.cxDBTreeIndex->model()->index(0, 0));
    window.cxDBTreeIndex->viewport()->repaint();
    const double shown = timer.nsecsElapsed() / 1e6;
    out << QStringLiteral("load step, tree shown: %1 ms after the 500 ms delay (%2 ms from show), +%3 MB\n")
               .arg(shown - 500, 0, 'f', 1)
               .arg(shown, 0, 'f', 1)
               .arg(residentMegabytes() - before, 0, 'f', 1);

    clickToShown(window, 0); // starts the engine
    clickToShown(window, 1);
    QList<double> times;
    for (int n = 2; n < 12; ++n)
        times << clickToShown(window, n);
    std::sort(times.begin(), times.end());
    out << QStringLiteral("click to shown, warm, x10: median %1 ms, min %2 ms, max %3 ms\n")
               .arg(times[5], 0, 'f', 1)
               .arg(times.first(), 0, 'f', 1)
               .arg(times.last(), 0, 'f', 1);
    out << "targets: load step under 300 ms, click to shown under 150 ms\n";
    window.closeAgreed();
    return 0;
}
