// A project of 200 briefings exported as one PDF book, against what a script would do
// with LibreOffice alone on the same documents: one soffice process converting them all,
// and two on halves in parallel, each joined with qpdf. Rounds alternate (3 each, or
// --rounds N), so that the machine's load weighs on all alike; --distinct runs only two
// soffice against ours on distinct documents, --worker PATH renders with another build's
// worker, --compare PATH adds rounds with another build's worker on distinct documents. Besides the rates:
// the CPU time per briefing of all processes that took part, which the machine's load does not change. Ours
// is measured cold (the pool of rendering workers starts inside the timing, as with the program's first book)
// and warm (the pool already running, as with every later book). Also: the peak resident memory of this
// process (the window's side) and of a worker, and the workers' CPU time.
#include "BenchFigures.h"
#include "LargeProject.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "render/PdfBook.h"
#include "render/RenderPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int folders = 4;
constexpr int briefingsPerFolder = 50;

QTextStream out(stdout);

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

// CPU seconds of the processes this one has started and waited for (soffice, its
// children and qpdf).
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// The document with a zip comment of its own: other bytes, the same content, so that
// the book renders it instead of reusing the pages of an equal one.
QByteArray distinct(const QByteArray& docx, int n)
{
    const QByteArray comment = "briefing " + QByteArray::number(n);
    if (docx.size() < 22 || !docx.mid(docx.size() - 22).startsWith("PK\x05\x06"))
        return docx;
    QByteArray bytes = docx.left(docx.size() - 2);
    bytes.append(char(comment.size() & 0xff)).append(char(comment.size() >> 8));
    return bytes + comment;
}

// The briefings as files, in the book's order, for the soffice script.
QStringList writeFiles(const QList<QByteArray>& documents, int count, const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int n = 0; n < count; ++n) {
        const QByteArray& document = documents.at(n % documents.size());
        const QString suffix = document.startsWith("PK") ? QStringLiteral("docx") : QStringLiteral("doc");
        const QString path =
            QStringLiteral("%1/%2.%3").arg(folder).arg(n, 3, 10, QLatin1Char('0')).arg(suffix);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(document);
        files << path;
    }
    return files;
}

bool runProcess(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForStarted(-1);
}

// soffice converting files into outFolder, with a profile of its own.
void startSoffice(QProcess& process, const QString& profile, const QStringList& files,
                  const QString& outFolder)
{
    runProcess(process, QStringLiteral("soffice"),
               QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), outFolder} +
                   files);
}

// The PDF files soffice made of files, in their order.
QStringList pdfsOf(const QStringList& files, const QString& outFolder)
{
    QStringList pdfs;
    for (const QString& file : files)
        pdfs << outFolder + u'/' + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
    return pdfs;
}

// qpdf --empty --pages … -- book; the number of pages it holds (0 when it failed).
int joinWithQpdf(const QStringList& pdfs, const QString& book)
{
    QProcess join;
    runProcess(join, QStringLiteral("qpdf"),
               QStringList{QStringLiteral("--empty"), QStringLiteral("--pages")} + pdfs +
                   QStringList{QStringLiteral("--"), book});
    join.waitForFinished(-1);
    QProcess pages;
    runProcess(pages, QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), book});
    pages.waitForFinished(-1);
    return join.exitCode() == 0 || join.exitCode() == 3 ? pages.readAll().trimmed().toInt() : 0;
}

struct Round {
    double seconds = 0;
    int briefings = 0;
    int pages = 0;
    double cpuSeconds = 0; // of every process that took part
    double rate() const { return seconds > 0 ? briefings / seconds : 0; }
};

// The script: processes soffice processes on consecutive shares of the files at once,
// then one qpdf join. Profiles are made beforehand (a first, untimed conversion), as a
// script run a second time has them.
Round sofficeScript(const QStringList& files, int processes, const QString& dir)
{
    QList<QStringList> shares;
    const qsizetype share = (files.size() + processes - 1) / processes;
    for (int p = 0; p < processes; ++p)
        shares << files.mid(p * share, share);
    const QString outFolder = dir + QStringLiteral("/soffice-out");
    QDir(outFolder).removeRecursively();
    QDir().mkpath(outFolder);
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<QProcess>> running;
    for (int p = 0; p < processes; ++p) {
        running.push_back(std::make_unique<QProcess>());
        startSoffice(*running.back(), dir + QStringLiteral("/soffice-profile-%1").arg(p), shares[p],
                     outFolder);
    }
    for (const auto& process : running)
        process->waitForFinished(-1);
    const QStringList pdfs = pdfsOf(files, outFolder);
    Round round;
    round.pages = joinWithQpdf(pdfs, dir + QStringLiteral("/soffice-book.pdf"));
    round.seconds = double(timer.nsecsElapsed()) / 1e9;
    round.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    for (const QString& pdf : pdfs)
        round.briefings += QFileInfo::exists(pdf) ? 1 : 0;
    return round;
}

void prepareSofficeProfiles(const QStringList& files, const QString& dir)
{
    const QString outFolder = dir + QStringLiteral("/soffice-out");
    for (int p = 0; p < 2; ++p) {
        QProcess process;
        startSoffice(process, dir + QStringLiteral("/soffice-profile-%1").arg(p), files.mid(0, 1), outFolder);
        process.waitForFinished(-1);
    }
}

PdfBookOptions bookOptions()
{
    PdfBookOptions options;
    options.title = QStringLiteral("滨江花园二期住宅工程");
    options.fields = {{QStringLiteral("工程名称"), options.title},
                      {QStringLiteral("施工单位"), QStringLiteral("墨川建设集团有限公司")},
                      {QStringLiteral("交底日期"), QStringLiteral("2026年12月13日")}};
    return options;
}

// What one of our books measured besides its time.
struct Details {
    double workerPeak = 0;
    double ownAt50 = 0;
    int openFiles = 0;
    qint64 firstMilliseconds = 0;
};

Round ourBook(Connection& connection, RenderPool& pool, const QString& book, Details& details)
{
    QElapsedTimer timer;
    timer.start();
    const PdfBookResult result =
        PdfBook::write(connection, 0, book, pool, bookOptions(), [&](int done, int total, const QString&) {
            if (done == 1)
                details.firstMilliseconds = timer.elapsed();
            if (done >= 50 && details.ownAt50 == 0)
                details.ownAt50 = residentMegabytes();
            for (const qint64 pid : pool.processIds())
                details.workerPeak = qMax(details.workerPeak, peakMegabytes(QString::number(pid)));
            if (done == total)
                details.openFiles =
                    int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
            return true;
        });
    Round round;
    round.seconds = double(timer.nsecsElapsed()) / 1e9;
    round.briefings = result.briefings;
    round.pages = result.pages;
    return round;
}

QString rates(const QList<Round>& rounds)
{
    QStringList figures;
    for (const Round& round : rounds)
        figures << QString::number(round.rate(), 'f', 1);
    return figures.join(QStringLiteral(" / "));
}

double medianRate(const QList<Round>& rounds)
{
    QList<double> figures;
    for (const Round& round : rounds)
        figures << round.rate();
    return median(figures);
}

// Milliseconds of CPU per briefing.
double medianCpu(const QList<Round>& rounds)
{
    QList<double> figures;
    for (const Round& round : rounds)
        figures << round.cpuSeconds * 1000 / qMax(1, round.briefings);
    return median(figures);
}

// Workers' CPU seconds so far.
double workersCpu(const RenderPool& pool)
{
    double seconds = 0;
    for (const qint64 pid : pool.processIds())
        seconds += cpuSeconds(QString::number(pid));
    return seconds;
}

struct Options {
    bool distinctOnly = false; // --distinct: two soffice against ours warm on distinct documents
    int rounds = 3;            // --rounds N
    QString worker = QStringLiteral(BRIEFING_PROGRAM_DIR "/briefing-render"); // --worker PATH
    QString compared; // --compare PATH: also a pool of these workers, in the same rounds
};

Options options(const QStringList& arguments)
{
    Options chosen;
    chosen.distinctOnly = arguments.contains(QStringLiteral("--distinct"));
    const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
    if (at > 0)
        chosen.rounds = qMax(1, arguments.value(at + 1).toInt());
    const qsizetype compared = arguments.indexOf(QStringLiteral("--compare"));
    if (compared > 0)
        chosen.compared = arguments.value(compared + 1);
    const qsizetype worker = arguments.indexOf(QStringLiteral("--worker"));
    if (worker > 0)
        chosen.worker = arguments.value(worker + 1);
    return chosen;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options chosen = options(app.arguments());
    const int rounds = chosen.rounds;
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("bench.KXF"));
    QFile::copy(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).projectTemplate(), project);
    const QList<QByteArray> documents = materials();
    fillLargeProject(
        project, [&](int n) { return documents.at(n % documents.size()); }, folders, briefingsPerFolder);
    const QString distinctProject = dir.filePath(QStringLiteral("distinct.KXF"));
    QFile::copy(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).projectTemplate(), distinctProject);
    fillLargeProject(
        distinctProject, [&](int n) { return distinct(documents.at(n % documents.size()), n); }, folders,
        briefingsPerFolder);
    const QStringList files =
        writeFiles(documents, folders * briefingsPerFolder, dir.filePath(QStringLiteral("files")));
    const bool withSoffice = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() &&
                             !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
    if (withSoffice)
        prepareSofficeProfiles(files, dir.path());
    else
        out << "soffice or qpdf not found: the script's rounds are left out\n";

    Connection connection(project);
    Connection distinctConnection(distinctProject);
    const QString program = chosen.worker;
    const QString book = dir.filePath(QStringLiteral("book.pdf"));
    out << QStringLiteral("%1 briefings of %2 bundled materials, pool of %3 workers; load before: %4\n")
               .arg(files.size())
               .arg(documents.size())
               .arg(RenderPool::defaultSize())
               .arg(loadAverage());
    out.flush();

    // Warm: the pool the program keeps, started once before the first warm round.
    RenderPool warmPool(RenderPool::defaultSize(), program);
    warmPool.warmUp();
    warmPool.awaitWarmUp();
    std::unique_ptr<RenderPool> comparedPool;
    if (!chosen.compared.isEmpty()) {
        comparedPool = std::make_unique<RenderPool>(RenderPool::defaultSize(), chosen.compared);
        comparedPool->warmUp();
        comparedPool->awaitWarmUp();
    }
    QList<Round> one, two, cold, warm, warmDistinct, comparedDistinct;
    Details details;
    Details distinctDetails;
    double distinctCpu = 0; // the workers' CPU seconds in the distinct rounds
    for (int r = 0; r < rounds; ++r) {
        if (withSoffice) {
            if (!chosen.distinctOnly)
                one << sofficeScript(files, 1, dir.path());
            two << sofficeScript(files, 2, dir.path());
        }
        if (!chosen.distinctOnly) {
            QElapsedTimer timer;
            timer.start();
            RenderPool pool(RenderPool::defaultSize(), program);
            Details coldDetails;
            cold << ourBook(connection, pool, book, coldDetails);
            // The pool's end is part of a cold run.
            pool.stop();
            cold.last().seconds = double(timer.nsecsElapsed()) / 1e9;
            warm << ourBook(connection, warmPool, book, details);
        }
        const double cpuBefore = workersCpu(warmPool);
        const double ownBefore = cpuSeconds(QStringLiteral("self"));
        warmDistinct << ourBook(distinctConnection, warmPool, book, distinctDetails);
        // A worker replaced in the round takes its CPU time with it: then this is low.
        distinctCpu += workersCpu(warmPool) - cpuBefore;
        warmDistinct.last().cpuSeconds =
            workersCpu(warmPool) - cpuBefore + cpuSeconds(QStringLiteral("self")) - ownBefore;
        if (comparedPool) {
            Details comparedDetails;
            const double workersBefore = workersCpu(*comparedPool);
            const double ownBefore = cpuSeconds(QStringLiteral("self"));
            comparedDistinct << ourBook(distinctConnection, *comparedPool, book, comparedDetails);
            comparedDistinct.last().cpuSeconds =
                workersCpu(*comparedPool) - workersBefore + cpuSeconds(QStringLiteral("self")) - ownBefore;
            out << QStringLiteral(
                       "round %1: the compared workers on distinct documents %2 briefings/s, CPU per "
                       "briefing %3 ms\n")
                       .arg(r + 1)
                       .arg(comparedDistinct.last().rate(), 0, 'f', 1)
                       .arg(comparedDistinct.last().cpuSeconds * 1000 /
                                qMax(1, comparedDistinct.last().briefings),
                            0, 'f', 0);
        }
        if (chosen.distinctOnly) {
            out << QStringLiteral(
                       "round %1: two soffice %2, ours warm on distinct documents %3 briefings/s; "
                       "CPU per briefing, all processes: two soffice %4 ms, ours %5 ms (load %6)\n")
                       .arg(r + 1)
                       .arg(withSoffice ? two.last().rate() : 0, 0, 'f', 1)
                       .arg(warmDistinct.last().rate(), 0, 'f', 1)
                       .arg(withSoffice ? two.last().cpuSeconds * 1000 / qMax(1, two.last().briefings) : 0, 0,
                            'f', 0)
                       .arg(warmDistinct.last().cpuSeconds * 1000 / qMax(1, warmDistinct.last().briefings), 0,
                            'f', 0)
                       .arg(loadAverage());
            out.flush();
            continue;
        }
        out << QStringLiteral(
                   "round %1: one soffice %2, two soffice %3, ours cold %4, warm %5, warm on distinct "
                   "documents %6 briefings/s (load %7)\n")
                   .arg(r + 1)
                   .arg(withSoffice ? one.last().rate() : 0, 0, 'f', 1)
                   .arg(withSoffice ? two.last().rate() : 0, 0, 'f', 1)
                   .arg(cold.last().rate(), 0, 'f', 1)
                   .arg(warm.last().rate(), 0, 'f', 1)
                   .arg(warmDistinct.last().rate(), 0, 'f', 1)
                   .arg(loadAverage());
        out.flush();
    }

    const Round& last = warmDistinct.last();
    out << QStringLiteral("book: %1 briefings, %2 pages, %3 KB\n")
               .arg(last.briefings)
               .arg(last.pages)
               .arg(QFileInfo(book).size() / 1024);
    if (withSoffice) {
        out << QStringLiteral("soffice book: %1 briefings, %2 pages\n")
                   .arg(two.last().briefings)
                   .arg(two.last().pages);
        if (!chosen.distinctOnly)
            out << QStringLiteral("one soffice + qpdf:  %1 briefings/s\n").arg(rates(one));
        out << QStringLiteral("two soffice + qpdf:  %1 briefings/s\n").arg(rates(two));
    }
    if (!chosen.distinctOnly) {
        out << QStringLiteral("ours, cold pool:     %1 briefings/s (pool start and end inside the timing)\n")
                   .arg(rates(cold));
        out << QStringLiteral("ours, warm pool:     %1 briefings/s\n").arg(rates(warm));
    }
    // The 200 briefings are 15 materials over and over: the book renders each once and
    // reuses its pages. With every document's bytes its own, each is rendered.
    out << QStringLiteral("ours, warm pool, every document distinct: %1 briefings/s\n")
               .arg(rates(warmDistinct));
    if (withSoffice) {
        const double twoRate = medianRate(two);
        if (!chosen.distinctOnly) {
            const double oneRate = medianRate(one);
            out << QStringLiteral(
                       "medians: ours cold / one soffice %1, ours cold / two soffice %2; ours warm / one "
                       "soffice %3, ours warm / two soffice %4 (goal: 2)\n")
                       .arg(medianRate(cold) / oneRate, 0, 'f', 2)
                       .arg(medianRate(cold) / twoRate, 0, 'f', 2)
                       .arg(medianRate(warm) / oneRate, 0, 'f', 2)
                       .arg(medianRate(warm) / twoRate, 0, 'f', 2);
            out << QStringLiteral("medians on distinct documents: ours warm / one soffice %1\n")
                       .arg(medianRate(warmDistinct) / oneRate, 0, 'f', 2);
        }
        out << QStringLiteral("medians on distinct documents: ours warm / two soffice %1 (goal: 2)\n")
                   .arg(medianRate(warmDistinct) / twoRate, 0, 'f', 2);
        out << QStringLiteral("CPU per briefing on distinct documents, all processes (medians): two soffice "
                              "%1 ms, ours %2 ms: ours needs %3 of the CPU time\n")
                   .arg(medianCpu(two), 0, 'f', 0)
                   .arg(medianCpu(warmDistinct), 0, 'f', 0)
                   .arg(medianCpu(warmDistinct) / medianCpu(two), 0, 'f', 2);
        if (!comparedDistinct.isEmpty())
            out << QStringLiteral(
                       "the compared workers: %1 briefings/s, / two soffice %2, CPU per briefing %3 ms\n")
                       .arg(rates(comparedDistinct))
                       .arg(medianRate(comparedDistinct) / twoRate, 0, 'f', 2)
                       .arg(medianCpu(comparedDistinct), 0, 'f', 0);
    }
    out << QStringLiteral(
               "warm workers' CPU time on distinct documents: %1 ms per briefing; this process: %2 ms "
               "CPU in all\n")
               .arg(distinctCpu * 1000.0 / qMax(1, rounds * last.briefings), 0, 'f', 0)
               .arg(cpuSeconds(QStringLiteral("self")) * 1000.0, 0, 'f', 0);
    if (!chosen.distinctOnly)
        out << QStringLiteral(
                   "first briefing of a warm book after %1 ms; open files of this process at the end: "
                   "%2\n")
                   .arg(details.firstMilliseconds)
                   .arg(details.openFiles);
    out << QStringLiteral("workers replaced for memory: %1\n").arg(warmPool.recycled());
    out << QStringLiteral(
               "peak memory: this process %1 MB (resident after 50: %2 MB, at end: %3 MB), a worker "
               "%4 MB\n")
               .arg(peakMegabytes(QStringLiteral("self")), 0, 'f', 0)
               .arg(qMax(details.ownAt50, distinctDetails.ownAt50), 0, 'f', 0)
               .arg(residentMegabytes(), 0, 'f', 0)
               .arg(qMax(details.workerPeak, distinctDetails.workerPeak), 0, 'f', 0);
    out << QStringLiteral("load after: %1\n").arg(loadAverage());
    return 0;
}
