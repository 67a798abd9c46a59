// A project of 200 briefings exported as one PDF book through the rendering worker:
// briefings per second (with and without the worker's engine start), and the peak
// resident memory of this process (the window's side) and of the worker.
#include "LargeProject.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "render/PdfBook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <unistd.h>

namespace {

constexpr int folders = 4;
constexpr int briefingsPerFolder = 50;

// VmHWM of a process in megabytes: its peak resident memory so far.
double peakMegabytes(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// CPU seconds (user and system) a process has used so far.
double cpuSeconds(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in brackets: utime is the 12th, stime the 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The bundled materials' documents: real briefing text of a page or two each.
QList<QByteArray> materials()
{
    Connection library(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).libraryDatabase());
    QSqlQuery query(library.database());
    query.prepare(QStringLiteral("SELECT OLE FROM Material WHERE Tid = ?"));
    query.addBindValue(2);
    query.exec();
    QList<QByteArray> documents;
    while (query.next())
        documents.append(query.value(0).toByteArray());
    return documents;
}

void fillProject(const QString& path)
{
    const QList<QByteArray> documents = materials();
    fillLargeProject(
        path, [&](int n) { return documents.at(n % documents.size()); }, folders, briefingsPerFolder);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("bench.KXF"));
    QFile::copy(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).projectTemplate(), project);
    fillProject(project);

    Connection connection(project);
    // As the window runs it: two workers.
    RenderWorker worker(QStringLiteral(BRIEFING_PROGRAM_DIR "/briefing-render"));
    RenderWorker second(QStringLiteral(BRIEFING_PROGRAM_DIR "/briefing-render"));
    PdfBookOptions options;
    options.title = QStringLiteral("滨江花园二期住宅工程");
    options.fields = {{QStringLiteral("工程名称"), options.title},
                      {QStringLiteral("施工单位"), QStringLiteral("墨川建设集团有限公司")},
                      {QStringLiteral("交底日期"), QStringLiteral("2026年12月13日")}};
    const QString book = dir.filePath(QStringLiteral("book.pdf"));

    QElapsedTimer timer;
    timer.start();
    qint64 afterFirst = 0;
    double workerPeak = 0;
    double workerCpu = 0;
    int openFiles = 0;
    double ownAt50 = 0;
    const PdfBookResult result = PdfBook::write(
        connection, 0, book, std::vector<RenderWorker*>{&worker, &second}, options,
        [&](int done, int total, const QString&) {
            if (done == 1)
                afterFirst = timer.elapsed();
            if (done >= 50 && ownAt50 == 0)
                ownAt50 = residentMegabytes();
            for (RenderWorker* each : {&worker, &second})
                workerPeak = qMax(workerPeak, peakMegabytes(QString::number(each->channel().processId())));
            if (done == total)
                openFiles =
                    int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
            if (done == total) {
                for (RenderWorker* each : {&worker, &second})
                    workerCpu += cpuSeconds(QString::number(each->channel().processId()));
            }
            if (done == total)
                out << QStringLiteral("rendered %1 briefings in %2 ms\n").arg(total).arg(timer.elapsed());
            return true;
        });
    const qint64 total = timer.elapsed();
    const int n = result.briefings;
    out << QStringLiteral("briefings: %1 (skipped %2), pages: %3, book: %4 KB\n")
               .arg(n)
               .arg(result.skipped.size())
               .arg(result.pages)
               .arg(QFileInfo(book).size() / 1024);
    out << QStringLiteral("total incl. worker start and merge: %1 ms, %2 briefings/s\n")
               .arg(total)
               .arg(n * 1000.0 / double(total), 0, 'f', 1);
    out << QStringLiteral("after the first briefing: %1 briefings/s (target 10)\n")
               .arg((n - 1) * 1000.0 / double(total - afterFirst), 0, 'f', 1);
    out << QStringLiteral("open files of this process before the book is written: %1\n").arg(openFiles);
    // Independent of what else runs on the machine: the workers' CPU time per briefing.
    out << QStringLiteral(
               "workers' CPU time: %1 ms per briefing (engine start included), this process: %2 ms "
               "per briefing; on two idle cores about %3 briefings/s\n")
               .arg(workerCpu * 1000.0 / n, 0, 'f', 0)
               .arg(cpuSeconds(QStringLiteral("self")) * 1000.0 / n, 0, 'f', 0)
               .arg(2.0 * n / workerCpu, 0, 'f', 1);
    out << QStringLiteral("peak memory: this process %1 MB (resident after 50: %2 MB, at end: %3 MB), each "
                          "worker %4 MB\n")
               .arg(peakMegabytes(QStringLiteral("self")), 0, 'f', 0)
               .arg(ownAt50, 0, 'f', 0)
               .arg(residentMegabytes(), 0, 'f', 0)
               .arg(workerPeak, 0, 'f', 0);
    return 0;
}
