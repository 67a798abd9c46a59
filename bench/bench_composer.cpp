// Generation's document work, side by side in interleaved rounds: the same briefings
// (the first style, the bundled materials in turn, the same fields) composed in this
// process and composed by the parsing worker (briefing-parse) through
// ComposingBriefingMaker, each stored into a project file of its own as generation does.
// Prints briefings per second for each side, end to end and composing alone, and the
// worker's hop cost per briefing. With --engine, then the composer against the engine
// path in this process (50 briefings, then 1,000; --composer-only leaves the engine side
// of the 1,000 out).
//
// First, and alone with --limit-only: end to end (the parsing worker composing, the
// briefings stored in batches as generation stores them) against the limit (both
// packages unzipped and checked, the material's body put into the style's, the package
// zipped again with its unchanged entries copied, the same stores), in alternating
// rounds, on a quiet disk and with a process of its own keeping the disk busy (writing
// and syncing a file in a loop), with the load average.
//
// How to run: build/bench/bench_composer [--rounds N] [--count N] [--limit-only]
//             [--engine [--composer-only]]
// (the parsing worker is the one built beside it unless BRIEFING_PARSE_WORKER names another).
#include "BenchFigures.h"
#include "ResidentMemory.h"
#include "composer/DocxComposer.h"
#include "composer/DocxParts.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/Recordset.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/StoreBatch.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <functional>
#include <time.h>
#include <unistd.h>

namespace {

struct Document {
    QString name;
    QByteArray bytes;
};

QList<Document> library(const ProgramPaths& paths, const QString& statement)
{
    Connection connection(paths.libraryDatabase());
    Recordset records(connection);
    records.open({statement, {}});
    QList<Document> documents;
    for (records.first(); !records.eof(); records.next())
        documents.append({records.value(QStringLiteral("Name")).toString(),
                          records.value(QStringLiteral("OLE")).toByteArray()});
    return documents;
}

const BriefingFields fields = {{QStringLiteral("工程名称"), QStringLiteral("滨江花园二期")},
                               {QStringLiteral("建设单位"), QStringLiteral("墨川置业")},
                               {QStringLiteral("施工单位"), QStringLiteral("墨川建设")},
                               {QStringLiteral("监理单位"), QStringLiteral("华正监理")},
                               {QStringLiteral("分部分项工程"), QStringLiteral("主体结构")},
                               {QStringLiteral("交底日期"), QStringLiteral("2026-12-13")},
                               {QStringLiteral("交底人"), QStringLiteral("王工")},
                               {QStringLiteral("接收人"), QStringLiteral("木工班组")}};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Side {
    double seconds = 0;
    double storing = 0; // of which the database posts
    double cpu = 0;     // CPU seconds of this process and of the worker
    int made = 0;
};

// CPU seconds this process has used.
double ownCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds a process has used (user and system, in the kernel's ticks); 0 when gone.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

int intOption(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

// The engine path behind the composing maker: the bundled materials all compose, so
// it must never be made; if it is, the run says so and that briefing fails.
class NoEngine : public BriefingMaker {
public:
    explicit NoEngine(int& made) { ++made; }
    void setStyle(const QByteArray&, const QString&) override {}
    QByteArray make(const QByteArray&, const QString& materialName, const BriefingFields&) override
    {
        throw MaterialSkipped(SkipReason::engineFailed,
                              QStringLiteral("engine path asked for %1").arg(materialName));
    }
};

// A project file of its own with one folder, for one side's briefings.
struct Store {
    Store(const QString& templatePath, const QString& path)
    {
        QFile::copy(templatePath, path);
        db = std::make_unique<Connection>(path);
        index = std::make_unique<Recordset>(*db);
        index->open({QStringLiteral("Select * From JdIndex"), {}});
        folder = DocumentRecords::appendFolder(*index, QStringLiteral("模板工程"), 0);
    }
    std::unique_ptr<Connection> db;
    std::unique_ptr<Recordset> index;
    qint64 folder = 0;
};

// count briefings made by make() and stored; the time of both and of the storing alone.
Side measure(int count, const QList<Document>& materials, Store& store,
             const std::function<QByteArray(const Document&)>& make, qint64 workerPid)
{
    Side side;
    const double cpuBefore = ownCpuSeconds() + cpuSecondsOf(workerPid);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const Document& material = materials[i % materials.size()];
        timer.start();
        const QByteArray briefing = make(material);
        const qint64 making = timer.nsecsElapsed();
        if (!briefing.isEmpty()) {
            DocumentRecords::appendBriefing(*store.index, material.name, store.folder, briefing);
            ++side.made;
        }
        side.storing += (timer.nsecsElapsed() - making) / 1e9;
        side.seconds += timer.nsecsElapsed() / 1e9;
        QCoreApplication::processEvents();
    }
    side.cpu = ownCpuSeconds() + cpuSecondsOf(workerPid) - cpuBefore;
    return side;
}

// In this process (the style read for each briefing, and read once as the composing
// maker held it) against the parsing worker, in rounds that rotate the order.
void compareWithWorker(const QByteArray& style, const QList<Document>& materials, const QString& templatePath,
                       const QTemporaryDir& dir, int rounds, int count, QTextStream& out)
{
    enum { each, held, worker, sides };
    const char* labels[sides] = {"in-process, style read each time", "in-process, style read once",
                                 "parsing worker"};
    Store stores[sides] = {{templatePath, dir.filePath(QStringLiteral("each.KXF"))},
                           {templatePath, dir.filePath(QStringLiteral("held.KXF"))},
                           {templatePath, dir.filePath(QStringLiteral("worker.KXF"))}};
    const DocxComposer composer(style);
    int enginesMade = 0;
    ComposingBriefingMaker maker([&enginesMade] { return std::make_unique<NoEngine>(enginesMade); });
    maker.setStyle(style, QStringLiteral("施工技术交底记录")); // starts the worker outside the clock
    int failed = 0;
    const std::function<QByteArray(const Document&)> makers[sides] = {
        [&](const Document& m) { return DocxComposer(style).compose(m.bytes, fields); },
        [&](const Document& m) { return composer.compose(m.bytes, fields); },
        [&](const Document& m) {
            try {
                return maker.make(m.bytes, m.name, fields);
            } catch (const AppError& error) {
                ++failed;
                out << "worker: " << error.message() << "\n";
                return QByteArray();
            }
        }};
    QList<double> rates[sides];
    QList<double> composing[sides]; // ms a briefing, without the storing
    QList<double> cpu[sides];       // CPU ms a briefing, both processes, storing too
    for (int round = 0; round < rounds; ++round) {
        out << QStringLiteral("round %1 (load %2):").arg(round + 1).arg(loadAverage());
        for (int k = 0; k < sides; ++k) {
            const int s = (round + k) % sides;
            const Side side =
                measure(count, materials, stores[s], makers[s], s == worker ? maker.parser().processId() : 0);
            rates[s] << side.made / side.seconds;
            composing[s] << 1000 * (side.seconds - side.storing) / side.made;
            cpu[s] << 1000 * side.cpu / side.made;
            out << QStringLiteral(" %1 %2/s (%3 ms composing, %4 ms CPU);")
                       .arg(QLatin1String(labels[s]))
                       .arg(rates[s].last(), 0, 'f', 1)
                       .arg(composing[s].last(), 0, 'f', 3)
                       .arg(cpu[s].last(), 0, 'f', 3);
        }
        out << "\n";
        out.flush();
    }
    out << QStringLiteral("median of %1 rounds of %2 briefings each, stored into a project:\n")
               .arg(rounds)
               .arg(count);
    for (int s = 0; s < sides; ++s)
        out << QStringLiteral("  %1: %2 per second end to end, %3 ms a briefing composing, %4 ms CPU\n")
                   .arg(QLatin1String(labels[s]), 30)
                   .arg(median(rates[s]), 0, 'f', 1)
                   .arg(median(composing[s]), 0, 'f', 3)
                   .arg(median(cpu[s]), 0, 'f', 3);
    // The hop: what the worker adds to the same composing with the style held, in time
    // (scheduling included: a loaded machine weighs on it) and in CPU.
    QList<double> hops;
    QList<double> cpuHops;
    for (int r = 0; r < rounds; ++r) {
        hops << composing[worker][r] - composing[held][r];
        cpuHops << cpu[worker][r] - cpu[held][r];
    }
    out << QStringLiteral(
               "  hop CPU (worker minus style read once, both processes): median %1 ms a briefing\n")
               .arg(median(cpuHops), 0, 'f', 3);
    out << QStringLiteral(
               "  hop cost (worker minus style read once, per round %1): median %2 ms a briefing\n")
               .arg([&] {
                   QStringList each;
                   for (double h : hops)
                       each << QString::number(h, 'f', 3);
                   return each.join(u' ');
               }())
               .arg(median(hops), 0, 'f', 3);
    out << QStringLiteral(
               "  worker: %1 composed, %2 by the engine path, %3 failed, engine path made %4 times, "
               "%5 worker start(s)\n")
               .arg(maker.composedCount())
               .arg(maker.engineCount())
               .arg(failed)
               .arg(enginesMade)
               .arg(maker.parser().starts());
    out << QStringLiteral("targets: worker 300 per second or more end to end, hop under 1 ms; load %1\n")
               .arg(loadAverage());
    out.flush();
}

// The least any composition does: both packages read (every entry inflated and checked),
// the material's body parsed and put at the start of the style's, the main part written
// back and the package zipped with every other entry copied as stored.
QByteArray limitBriefing(const QByteArray& style, const QByteArray& material)
{
    ZipPackage result = ZipPackage::read(style);
    const ZipPackage source = ZipPackage::read(material);
    const QString main = QStringLiteral("word/document.xml");
    XmlPart document;
    document.parse(result.entry(main), main);
    XmlPart added;
    added.parse(source.entry(main), main);
    pugi::xml_node body = document.root().child("w:body");
    const pugi::xml_node first = body.first_child();
    for (pugi::xml_node block = added.root().child("w:body").first_child(); block;
         block = block.next_sibling()) {
        if (std::strcmp(block.name(), "w:sectPr") != 0)
            body.insert_copy_before(block, first);
    }
    result.setEntry(main, document.serialize());
    return result.write();
}

// Briefings stored as generation stores them: in batches.
double storeBatched(StoreBatch& batch, Store& store, const Document& material, const QByteArray& briefing)
{
    QElapsedTimer timer;
    timer.start();
    batch.open();
    batch.add({0, material.name,
               DocumentRecords::appendBriefing(*store.index, material.name, store.folder, briefing)});
    if (batch.isDue())
        batch.commit();
    return timer.nsecsElapsed() / 1e9;
}

// Milliseconds a briefing over count briefings, the last batch's commit included.
double perBriefing(int count, const QList<Document>& materials, Store& store,
                   const std::function<QByteArray(const Document&)>& make)
{
    StoreBatch batch(*store.db);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const Document& material = materials[i % materials.size()];
        storeBatched(batch, store, material, make(material));
        QCoreApplication::processEvents();
    }
    batch.commit();
    return timer.nsecsElapsed() / 1e6 / count;
}

// A process that keeps the disk busy: writes and syncs 8 MB in a loop, beside the
// project files, until it is stopped.
class DiskLoad {
public:
    explicit DiskLoad(const QString& folder)
    {
        // Stopped by TERM, the shell ends its dd (by its pid) and itself.
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("trap 'kill $c 2>/dev/null; exit 0' TERM; while :; do "
                                        "dd if=/dev/zero of='%1/load.bin' bs=1M count=8 oflag=dsync "
                                        "status=none & c=$!; wait $c; done")
                             .arg(folder)});
        m_process.waitForStarted();
        QThread::msleep(500); // under way before the clock runs
    }
    ~DiskLoad()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

void compareWithLimit(const QByteArray& style, const QList<Document>& materials, const QString& templatePath,
                      const QTemporaryDir& dir, int rounds, int count, QTextStream& out)
{
    int enginesMade = 0;
    ComposingBriefingMaker maker([&enginesMade] { return std::make_unique<NoEngine>(enginesMade); });
    maker.setStyle(style, QStringLiteral("施工技术交底记录"));
    const std::function<QByteArray(const Document&)> endToEnd = [&](const Document& m) {
        return maker.make(m.bytes, m.name, fields);
    };
    const std::function<QByteArray(const Document&)> limit = [&](const Document& m) {
        return limitBriefing(style, m.bytes);
    };
    double quiet = 0;
    for (const bool loaded : {false, true}) {
        const QString label = loaded ? QStringLiteral("disk busy") : QStringLiteral("quiet disk");
        std::unique_ptr<DiskLoad> load;
        if (loaded)
            load = std::make_unique<DiskLoad>(dir.path());
        QList<double> ends;
        QList<double> limits;
        for (int round = 0; round < rounds; ++round) {
            Store endStore(templatePath, dir.filePath(QStringLiteral("end%1%2.KXF").arg(loaded).arg(round)));
            Store limitStore(templatePath,
                             dir.filePath(QStringLiteral("limit%1%2.KXF").arg(loaded).arg(round)));
            if (round % 2 == 0) {
                ends << perBriefing(count, materials, endStore, endToEnd);
                limits << perBriefing(count, materials, limitStore, limit);
            } else {
                limits << perBriefing(count, materials, limitStore, limit);
                ends << perBriefing(count, materials, endStore, endToEnd);
            }
            out << QStringLiteral("  %1 round %2: end to end %3 ms, limit %4 ms a briefing (load %5)\n")
                       .arg(label)
                       .arg(round + 1)
                       .arg(ends.last(), 0, 'f', 3)
                       .arg(limits.last(), 0, 'f', 3)
                       .arg(loadAverage());
            out.flush();
        }
        const double end = median(ends);
        const double floor = median(limits);
        out << QStringLiteral("%1: end to end %2 ms a briefing (%3/s), limit %4 ms (%5/s), ratio %6; load %7")
                   .arg(label, 10)
                   .arg(end, 0, 'f', 3)
                   .arg(1000 / end, 0, 'f', 0)
                   .arg(floor, 0, 'f', 3)
                   .arg(1000 / floor, 0, 'f', 0)
                   .arg(end / floor, 0, 'f', 2)
                   .arg(loadAverage());
        if (loaded)
            out << QStringLiteral("; busy against quiet, end to end: %1x").arg(end / quiet, 0, 'f', 2);
        else
            quiet = end;
        out << "\n";
        out.flush();
    }
    out << QStringLiteral("targets: end to end within 1.3x of the limit; with the disk busy within 2x of the "
                          "quiet figure (engine path made %1 times)\n")
               .arg(enginesMade);
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments();
    const bool composerOnly = arguments.contains(QStringLiteral("--composer-only"));
    // The parsing worker built beside this bench, unless the environment names another.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    const ProgramPaths paths(QStringLiteral(BRIEFING_PROGRAM_DIR));
    QTemporaryDir dir;
    const QByteArray style =
        library(paths, QStringLiteral("Select * From Template Where Tid=1")).first().bytes;
    const QList<Document> materials = library(paths, QStringLiteral("Select * From Material Where Tid=2"));
    out << QStringLiteral("%1 materials, %2 KB on average; parsing worker %3\n")
               .arg(materials.size())
               .arg(
                   [&] {
                       qint64 bytes = 0;
                       for (const Document& m : materials)
                           bytes += m.bytes.size();
                       return bytes / 1024.0 / qMax(1, int(materials.size()));
                   }(),
                   0, 'f', 1)
               .arg(WorkerPrograms::parse());
    const int rounds = qMax(1, intOption(arguments, QStringLiteral("--rounds"), 3));
    compareWithLimit(style, materials, paths.projectTemplate(), dir, rounds,
                     qMax(1, intOption(arguments, QStringLiteral("--count"), 1000)), out);
    if (arguments.contains(QStringLiteral("--limit-only")))
        return 0;
    compareWithWorker(style, materials, paths.projectTemplate(), dir,
                      qMax(1, intOption(arguments, QStringLiteral("--rounds"), 3)),
                      qMax(1, intOption(arguments, QStringLiteral("--count"), 1000)), out);
    if (!arguments.contains(QStringLiteral("--engine")))
        return 0;

    DocumentEngine::instance().useProcessProfile();
    const QString stylePath = dir.filePath(QStringLiteral("Temp.qdf"));
    const QString materialPath = dir.filePath(QStringLiteral("Temp.Mte"));
    const QString resultPath = dir.filePath(QStringLiteral("Temp.JD"));
    writeFile(stylePath, style);

    // Each side stores into a project file of its own.
    const QString composedProject = dir.filePath(QStringLiteral("composed.KXF"));
    const QString engineProject = dir.filePath(QStringLiteral("engine.KXF"));
    QFile::copy(paths.projectTemplate(), composedProject);
    QFile::copy(paths.projectTemplate(), engineProject);
    Connection composedDb(composedProject);
    Connection engineDb(engineProject);
    Recordset composedIndex(composedDb);
    Recordset engineIndex(engineDb);
    composedIndex.open({QStringLiteral("Select * From JdIndex"), {}});
    engineIndex.open({QStringLiteral("Select * From JdIndex"), {}});
    const qint64 composedFolder = DocumentRecords::appendFolder(composedIndex, QStringLiteral("模板工程"), 0);
    const qint64 engineFolder = DocumentRecords::appendFolder(engineIndex, QStringLiteral("模板工程"), 0);

    { // start the engine outside the measurement
        OfficeDocument warm(stylePath);
    }
    out << QStringLiteral("memory at start (engine started): %1 MB\n").arg(residentMegabytes(), 0, 'f', 1);

    for (const int count : {50, 1000}) {
        Side composed;
        Side engine;
        const double startMemory = residentMegabytes();
        QElapsedTimer timer;
        for (int i = 0; i < count; ++i) {
            const Document& material = materials[i % materials.size()];
            timer.start();
            const QByteArray briefing = DocxComposer(style).compose(material.bytes, fields);
            const qint64 composing = timer.nsecsElapsed();
            DocumentRecords::appendBriefing(composedIndex, material.name, composedFolder, briefing);
            composed.storing += (timer.nsecsElapsed() - composing) / 1e9;
            composed.seconds += timer.nsecsElapsed() / 1e9;
            ++composed.made;
            QCoreApplication::processEvents();

            if (composerOnly && count > 50)
                continue;
            timer.start();
            writeFile(materialPath, material.bytes);
            {
                OfficeDocument document(stylePath);
                document.gotoBookmark(QStringLiteral("主单元格"));
                document.insertFile(materialPath);
                for (const auto& [name, value] : fields)
                    document.setBookmarkText(name, value);
                document.saveAs(resultPath);
            }
            const qint64 making = timer.nsecsElapsed();
            DocumentRecords::appendBriefing(engineIndex, material.name, engineFolder, readFile(resultPath));
            engine.storing += (timer.nsecsElapsed() - making) / 1e9;
            engine.seconds += timer.nsecsElapsed() / 1e9;
            ++engine.made;
            QCoreApplication::processEvents();
        }
        const double composedRate = composed.made / composed.seconds;
        out << QStringLiteral("%1 briefings: composer %2 per second (%3 ms each, of which %4 ms composing)")
                   .arg(count)
                   .arg(composedRate, 0, 'f', 1)
                   .arg(1000 * composed.seconds / composed.made, 0, 'f', 2)
                   .arg(1000 * (composed.seconds - composed.storing) / composed.made, 0, 'f', 2);
        if (engine.made > 0) {
            const double engineRate = engine.made / engine.seconds;
            out << QStringLiteral(
                       ", engine path %1 per second (%2 ms each, of which %3 ms in the engine), ratio %4")
                       .arg(engineRate, 0, 'f', 1)
                       .arg(1000 * engine.seconds / engine.made, 0, 'f', 1)
                       .arg(1000 * (engine.seconds - engine.storing) / engine.made, 0, 'f', 1)
                       .arg(composedRate / engineRate, 0, 'f', 1);
        }
        out << QStringLiteral("; memory %1 MB at start, %2 MB at end\n")
                   .arg(startMemory, 0, 'f', 1)
                   .arg(residentMegabytes(), 0, 'f', 1);
        out.flush();
    }
    out << "targets: composer 50 per second or more with the database posts, memory flat\n";
    return 0;
}
