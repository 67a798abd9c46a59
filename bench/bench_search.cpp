// Full-text search over a project of 10,000 briefings of about 8 KB (.docx drawn from
// the bundled materials' text): indexing from scratch, with the texts read in this
// process and by the parsing worker (what the program does) in interleaved rounds, the
// index's size, query times for two- and four-character queries, the check that finds
// an indexed project current, and the project window's open time with search and with
// the search start skipped.
//
// How to run: build/bench/bench_search [folder [queries | indexing [rounds]]]
// (a folder keeps the project and index; "indexing" stops after the indexing rounds,
// 3 unless told; the workers are the ones built beside it unless BRIEFING_PARSE_WORKER
// and BRIEFING_RENDER_WORKER name others).
#include "BenchFigures.h"
#include "BenchProgram.h"
#include "LargeProject.h"
#include "composer/ZipPackage.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "project/MDIChild.h"
#include "search/DocxText.h"
#include "search/ProjectIndexer.h"
#include "search/SearchIndex.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <functional>

namespace {

// Paragraphs of the bundled library's materials: briefings are drawn from real text.
QStringList libraryParagraphs()
{
    QStringList paragraphs;
    Connection library(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).libraryDatabase());
    QSqlQuery query(library.database());
    query.exec(QStringLiteral("SELECT OLE FROM Material WHERE OLE IS NOT NULL"));
    while (query.next()) {
        const auto text = DocxText::extract(query.value(0).toByteArray());
        if (text)
            paragraphs += text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return paragraphs;
}

QString xmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QByteArray briefing(const QStringList& paragraphs, int n)
{
    QRandomGenerator generator(quint32(n + 1));
    QString body;
    int characters = 0;
    for (int p = 0; characters < 2700; ++p) {
        QString text = paragraphs.at(generator.bounded(int(paragraphs.size())));
        if (p % 6 == 0)
            text += QStringLiteral(" 图号 JG-%1。").arg(n * 31 + p);
        characters += int(text.size());
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(xmlEscaped(text));
    }
    ZipPackage package;
    package.setEntry(QStringLiteral("[Content_Types].xml"),
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    package.setEntry(QStringLiteral("word/document.xml"),
                     "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                     "wordprocessingml/2006/main\"><w:body>" +
                         body.toUtf8() + "</w:body></w:document>");
    return package.write();
}

template <typename F> double milliseconds(F&& work, int times = 1)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < times; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / times;
}

// From show() until the index tree is shown, without the window's fixed 500 ms delay.
double openToTreeShown(const ProgramPaths& program, const QString& project)
{
    TFrmChild window(program);
    window.setWindowTitle(project);
    window.resize(1200, 800);
    QSignalSpy loaded(&window, &TFrmChild::loaded);
    QElapsedTimer timer;
    timer.start();
    window.show();
    loaded.wait(30000);
    window.cxDBTreeIndex->expand(window.cxDBTreeIndex->model()->index(0, 0));
    window.cxDBTreeIndex->viewport()->repaint();
    const double shown = double(timer.nsecsElapsed()) / 1e6 - 500;
    window.closeAgreed();
    return shown;
}

// Indexing from scratch with the texts read in this process and by the parsing worker,
// in rounds that swap the order; leaves the worker's index at indexPath.
void compareIndexing(const QString& project, const QString& indexPath, int rounds)
{
    const ProjectIndexer::TextReader inProcess = [](const QByteArray& document) {
        return DocxText::extract(document);
    };
    QList<double> seconds[2];
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d (load %s):", round + 1, qPrintable(loadAverage()));
        for (int k = 0; k < 2; ++k) {
            const bool worker = (round + k) % 2 == 1;
            const QString path = worker ? indexPath : indexPath + QStringLiteral(".in-process");
            QFile::remove(path);
            SearchIndex index(path);
            ProjectIndexer::Outcome outcome;
            const double ms = milliseconds([&] {
                outcome = worker ? ProjectIndexer::update(project, index) // DocumentTextReader
                                 : ProjectIndexer::update(project, index, inProcess);
            });
            seconds[worker] << ms / 1000;
            std::printf(" %s %.2f s (%d unreadable);", worker ? "worker" : "in-process", ms / 1000,
                        outcome.unreadable);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    QFile::remove(indexPath + QStringLiteral(".in-process"));
    const double inProcessSeconds = median(seconds[0]);
    const double workerSeconds = median(seconds[1]);
    std::printf("index from scratch, median of %d rounds: in-process %.2f s, worker %.2f s, worker / "
                "in-process %.3f (target 1.2 or less); load %s\n",
                rounds, inProcessSeconds, workerSeconds, workerSeconds / inProcessSeconds,
                qPrintable(loadAverage()));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the user's own cache is left alone
    // The workers built beside this bench, unless the environment names others.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::renderVariable))
        qputenv(WorkerPrograms::renderVariable, RENDER_WORKER);
    // A folder given on the command line keeps the project and its index for a look;
    // "queries" after it times the queries on what a former run left there.
    QTemporaryDir temporary;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    const bool queriesOnly = argc > 2 && QByteArray(argv[2]) == "queries";
    const bool indexingOnly = argc > 2 && QByteArray(argv[2]) == "indexing";
    const int rounds = indexingOnly && argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 3;
    const QString project = dir.filePath(QStringLiteral("large.KXF"));
    const QString indexPath = dir.filePath(QStringLiteral("large.idx"));
    if (!queriesOnly) {
        QFile::remove(project);
        QFile::remove(indexPath);
        QFile::copy(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).projectTemplate(), project);
        const QStringList paragraphs = libraryParagraphs();
        std::printf("library: %d paragraphs of material text\n", int(paragraphs.size()));
        if (paragraphs.isEmpty())
            return 1;
        qint64 documentBytes = 0;
        fillLargeProject(project, [&](int n) {
            const QByteArray bytes = briefing(paragraphs, n);
            documentBytes += bytes.size();
            return bytes;
        });
        const int briefings = largeProjectFolders * largeProjectBriefingsPerFolder;
        std::printf("project: %d briefings, %.1f KB each on average, file %.1f MB\n", briefings,
                    double(documentBytes) / briefings / 1024, double(QFileInfo(project).size()) / 1048576);

        compareIndexing(project, indexPath, rounds);
        if (indexingOnly)
            return 0;
        SearchIndex index(indexPath);
        std::printf("check of a current index: %.0f ms\n",
                    milliseconds([&] { ProjectIndexer::update(project, index); }));
    }
    std::printf("index file: %.1f MB\n", double(QFileInfo(indexPath).size()) / 1048576);
    SearchIndex index(indexPath);
    // Common words (the first 500 of thousands), rare and absent ones, one character.
    for (const QString& query :
         {QStringLiteral("支模"), QStringLiteral("钢筋"), QStringLiteral("乌龟"), QStringLiteral("-0"),
          QStringLiteral("上"), QStringLiteral("模板支撑"), QStringLiteral("钢筋混凝"),
          QStringLiteral("jg-31"), QStringLiteral("模板 验收"), QStringLiteral("图号 JG-310001")}) {
        int found = 0;
        const double ms = milliseconds([&] { found = int(index.search(query).size()); }, 5);
        std::printf("query %s: %.1f ms, %d briefings (first 500)\n", qPrintable(query), ms, found);
    }

    // The window finds its index in the cache folder; a folder where the index file
    // goes makes the search unavailable, so the window skips starting it.
    const ProgramPaths program = makeProgramFolder(dir.filePath(QStringLiteral("program")));
    const QString cache = SearchIndex::cachePathFor(project);
    QDir().mkpath(QFileInfo(cache).absolutePath());
    const auto useIndex = [&](bool current) {
        QDir(cache).removeRecursively();
        QFile::remove(cache);
        QFile::remove(cache + QStringLiteral("-wal"));
        QFile::remove(cache + QStringLiteral("-shm"));
        if (current)
            QFile::copy(indexPath, cache);
    };
    QList<double> withCurrent;
    QList<double> withoutIndex;
    QList<double> skipped;
    openToTreeShown(program, project); // warms the file cache
    // Each case takes each place in a round in turn: what ran before it weighs on none.
    const std::function<void()> cases[] = {[&] {
                                               useIndex(true);
                                               withCurrent << openToTreeShown(program, project);
                                           },
                                           [&] {
                                               useIndex(false);
                                               withoutIndex << openToTreeShown(program, project);
                                           },
                                           [&] {
                                               useIndex(false);
                                               QDir().mkpath(cache + QStringLiteral("/blocked"));
                                               skipped << openToTreeShown(program, project);
                                           }};
    for (int round = 0; round < 9; ++round) {
        for (int i = 0; i < 3; ++i)
            cases[(round + i) % 3]();
    }
    useIndex(false);
    std::printf("open, tree shown (median of 9): search on, index current %.1f ms; search on, no index "
                "yet %.1f ms; search start skipped %.1f ms\n",
                median(withCurrent), median(withoutIndex), median(skipped));
    return 0;
}
