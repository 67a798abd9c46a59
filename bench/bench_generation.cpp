// The generation cycle through the document frame, as automatic generation runs it:
// open a copy of a style, go to 主单元格, insert a material, write eight overview
// fields, save as. Prints the median and spread over 50 cycles and the memory at
// start and end; then the time from opening a two-page briefing to its first paint.
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/Recordset.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

constexpr int cycles = 50;

void extract(const QString& statement, const QString& path)
{
    Connection library(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).libraryDatabase());
    Recordset records(library);
    records.open({statement, {}});
    DocumentRecords::writeDocumentToFile(records, path);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString style = dir.filePath(QStringLiteral("Temp.qdf"));
    const QString material = dir.filePath(QStringLiteral("Temp.Mte"));
    const QString result = dir.filePath(QStringLiteral("Temp.JD"));
    extract(QStringLiteral("Select * From Template Where Tid=1"), style);
    extract(QStringLiteral("Select * From Material Where Tid=2"), material);
    const QStringList signs = {QStringLiteral("工程名称"),     QStringLiteral("建设单位"),
                               QStringLiteral("施工单位"),     QStringLiteral("监理单位"),
                               QStringLiteral("分部分项工程"), QStringLiteral("交底日期"),
                               QStringLiteral("交底人"),       QStringLiteral("接收人")};

    TFramerControl frame;
    QElapsedTimer timer;
    timer.start();
    frame.OpenDocument(style); // starts the engine
    frame.CloseDocument();
    out << QStringLiteral("engine start and first load: %1 ms\n").arg(timer.elapsed());

    QList<double> times;
    double startMemory = 0;
    for (int i = 0; i < cycles; ++i) {
        timer.restart();
        frame.OpenDocument(style);
        frame.PrepareDocument(0, 1, 0);
        frame.FieldCommand(QStringLiteral("主单元格"), {}, QStringLiteral("::GETMARK::"));
        frame.InsertDocumentFile(material, 0);
        for (const QString& sign : signs)
            frame.FieldCommand(sign, QStringLiteral("示例值 %1").arg(i), QStringLiteral(" "));
        frame.SaveDocumentAs(result, 0);
        times << timer.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        if (i == 0)
            startMemory = residentMegabytes();
    }
    frame.CloseDocument();
    std::sort(times.begin(), times.end());
    out << QStringLiteral("generation cycle x%1: median %2 ms, min %3 ms, p90 %4 ms, max %5 ms\n")
               .arg(cycles)
               .arg(times[cycles / 2], 0, 'f', 1)
               .arg(times.first(), 0, 'f', 1)
               .arg(times[cycles * 9 / 10], 0, 'f', 1)
               .arg(times.last(), 0, 'f', 1);
    out << QStringLiteral("memory: %1 MB after the first cycle, %2 MB after the last\n")
               .arg(startMemory, 0, 'f', 1)
               .arg(residentMegabytes(), 0, 'f', 1);

    // A generated briefing (two pages) from open to painted on screen.
    frame.resize(900, 1000);
    frame.show();
    QCoreApplication::processEvents();
    timer.restart();
    frame.OpenDocument(result);
    frame.view()->viewport()->repaint();
    const QScrollBar* bar = frame.view()->verticalScrollBar();
    out << QStringLiteral("open to painted: %1 ms (document %2 px tall at %3 %)\n")
               .arg(timer.elapsed())
               .arg(bar->maximum() + bar->pageStep())
               .arg(int(frame.view()->zoom() * 100));
    out << "targets: cycle median 200 ms or less, memory flat\n";
    return 0;
}
