// Importing a folder of Word files into a copy of the bundled library: 1,000 files by
// default (a number on the command line for another count), half of them Word 97
// (.doc), in sub-folders of 50. Prints files per second for the check (workers) and the
// write (one transaction) with one rendering worker and with one per core; then
// briefings per second generated from the imported materials stored as they came (the
// .doc ones through the engine) and converted to .docx (composed natively); then the
// library stored as it came converted by 转换旧格式素材 and generated from again. Each
// line ends with the machine's load.
#include "BenchFigures.h"
#include "BenchProgram.h"
#include "data/Connection.h"
#include "data/ProcessTempFolder.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/WorkerBriefingMaker.h"
#include "import/FolderImportCheck.h"
#include "import/FolderImportPlan.h"
#include "import/FolderScan.h"
#include "import/ImportWriter.h"
#include "import/MaterialConversion.h"
#include "render/RenderPool.h"
#include "render/RenderWorker.h"
#include "worker/WorkerPrograms.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int generated = 100;

QList<QPair<QString, QByteArray>> libraryMaterials(Connection& library)
{
    QList<QPair<QString, QByteArray>> materials;
    Recordset records(library);
    records.open(Statements::materialAll());
    for (records.first(); !records.eof(); records.next()) {
        if (records.value(QStringLiteral("Tid")).toInt() == 2)
            materials.append({records.value(QStringLiteral("Name")).toString(),
                              records.value(QStringLiteral("OLE")).toByteArray()});
    }
    return materials;
}

// The folder of files: each material as .docx and, made by the worker's engine, as .doc.
void makeFolder(const QString& root, int count, const QList<QPair<QString, QByteArray>>& materials)
{
    QTemporaryDir exchange(ProcessTempFolder::exchangeFolder() + QStringLiteral("bench-XXXXXX"));
    RenderWorker worker;
    QList<QByteArray> docs;
    for (int m = 0; m < materials.size(); ++m) {
        const QString source = exchange.filePath(QStringLiteral("m%1.docx").arg(m));
        const QString target = exchange.filePath(QStringLiteral("m%1.doc").arg(m));
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(materials[m].second);
        file.close();
        worker.convertToWord(source, target, materials[m].first);
        QFile doc(target);
        doc.open(QIODevice::ReadOnly);
        docs << doc.readAll();
    }
    for (int n = 0; n < count; ++n) {
        const int m = n % int(materials.size());
        const bool old = n % 2 == 1;
        const QString folder = root + QStringLiteral("/分部%1").arg(n / 50 + 1);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/%1 %2.%3").arg(n).arg(materials[m].first, old ? "doc" : "docx"));
        file.open(QIODevice::WriteOnly);
        file.write(old ? docs[m] : materials[m].second);
    }
}

// Imports the folder into a fresh library copy; returns the library's path.
QString importInto(const QString& root, const QString& work, int workers, bool convert, QTextStream& out)
{
    const ProgramPaths program = makeProgramFolder(work);
    FolderImportPlan plan = FolderScan::scan(root);
    ImportOptions options;
    options.workers = workers;
    options.convert = convert;
    options.skipDuplicates = false; // the same materials again and again, on purpose
    QElapsedTimer timer;
    timer.start();
    FolderImportCheck(plan, options).run();
    const double checkSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    Connection library(program.libraryDatabase());
    const auto outcome = ImportWriter::write(library, plan, ImportTarget::library(0), {});
    const double writeSeconds = timer.nsecsElapsed() / 1e9;
    out << QStringLiteral("%1 worker(s), %2: %3 files checked in %4 s (%5 files/s), %6 written in %7 s "
                          "(%8 files/s); load %9\n")
               .arg(workers)
               .arg(convert ? QStringLiteral("converted") : QStringLiteral("stored as they came"))
               .arg(plan.files.size())
               .arg(checkSeconds, 0, 'f', 1)
               .arg(plan.files.size() / checkSeconds, 0, 'f', 1)
               .arg(outcome ? outcome->documents : 0)
               .arg(writeSeconds, 0, 'f', 2)
               .arg((outcome ? outcome->documents : 0) / writeSeconds, 0, 'f', 0)
               .arg(loadAverage());
    out.flush();
    return program.libraryDatabase();
}

void generate(const QString& libraryPath, const QString& label, QTextStream& out)
{
    Connection library(libraryPath);
    Recordset styles(library);
    styles.open(Statements::templateStyles());
    const QByteArray style = styles.value(QStringLiteral("OLE")).toByteArray();
    // The imported materials: the newest rows.
    QList<QByteArray> materials;
    QSqlQuery query(library.database());
    query.exec(
        QStringLiteral("Select OLE From Material Where Tid=2 Order By ID Desc Limit %1").arg(generated));
    while (query.next())
        materials << query.value(0).toByteArray();
    ComposingBriefingMaker maker([] { return std::make_unique<WorkerBriefingMaker>(); });
    maker.setStyle(style, QStringLiteral("施工技术交底记录"));
    QElapsedTimer timer;
    timer.start();
    int made = 0;
    for (int n = 0; n < materials.size(); ++n) {
        try {
            if (!maker.make(materials[n], QStringLiteral("素材%1").arg(n), {}).isEmpty())
                ++made;
        } catch (const AppError& error) {
            out << error.message() << "\n";
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    out << QStringLiteral(
               "generation, %1: %2 briefings in %3 s: %4 per second (%5 composed, %6 by the engine); "
               "load %7\n")
               .arg(label)
               .arg(made)
               .arg(seconds, 0, 'f', 1)
               .arg(made / seconds, 0, 'f', 1)
               .arg(maker.composedCount())
               .arg(maker.engineCount())
               .arg(loadAverage());
    out.flush();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::renderVariable))
        qputenv(WorkerPrograms::renderVariable, RENDER_WORKER);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("folder"));
    {
        const ProgramPaths program = makeProgramFolder(dir.filePath(QStringLiteral("source")));
        Connection library(program.libraryDatabase());
        makeFolder(root, count, libraryMaterials(library));
    }
    const int cores = RenderPool::defaultSize();
    importInto(root, dir.filePath(QStringLiteral("one")), 1, true, out);
    importInto(root, dir.filePath(QStringLiteral("one kept")), 1, false, out);
    const QString converted = importInto(root, dir.filePath(QStringLiteral("many")), cores, true, out);
    const QString asTheyCame = importInto(root, dir.filePath(QStringLiteral("kept")), cores, false, out);
    generate(asTheyCame, QStringLiteral("half .doc as they came"), out);
    generate(converted, QStringLiteral("all converted to .docx"), out);
    // The library of old-format materials converted afterwards, as a user would.
    {
        Connection library(asTheyCame);
        ImportOptions options;
        options.workers = cores;
        QElapsedTimer timer;
        timer.start();
        const auto outcome = MaterialConversion::run(library, options);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const int converted = outcome ? outcome->converted : 0;
        out << QStringLiteral("转换旧格式素材, %1 worker(s): %2 materials in %3 s (%4 per second); load %5\n")
                   .arg(cores)
                   .arg(converted)
                   .arg(seconds, 0, 'f', 1)
                   .arg(converted / seconds, 0, 'f', 1)
                   .arg(loadAverage());
        out.flush();
    }
    generate(asTheyCame, QStringLiteral("the same library after 转换旧格式素材"), out);
    out << "targets: the check scales with the workers; generation from the converted library at the "
           ".docx rate\n";
    return 0;
}
