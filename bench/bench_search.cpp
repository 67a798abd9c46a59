// Full-text search over a project of 10,000 briefings of about 8 KB (.docx drawn from
// the bundled materials' text): indexing from scratch, the index's size, query times for two- and
// four-character queries, and the check that finds an indexed project current.
#include "LargeProject.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "generation/ZipPackage.h"
#include "search/DocxText.h"
#include "search/ProjectIndexer.h"
#include "search/SearchIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A folder given on the command line keeps the project and its index for a look;
    // "queries" after it times the queries on what a former run left there.
    QTemporaryDir temporary;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    const bool queriesOnly = argc > 2 && QByteArray(argv[2]) == "queries";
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

        SearchIndex index(indexPath);
        std::printf("index from scratch: %.0f ms\n",
                    milliseconds([&] { ProjectIndexer::update(project, index); }));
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
    return 0;
}
