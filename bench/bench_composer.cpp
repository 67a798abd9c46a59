// The same briefings made through the composer and through the engine path (the
// engine in this process, as the frame runs it), interleaved: each briefing from the
// first style and the bundled materials in turn, stored into a project file as
// generation does. Prints briefings per second for each path and their ratio, and the
// memory at start and end; first for 50 briefings, then for 1,000 (the engine side of
// the 1,000 can be left out with --composer-only).
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProgramPaths.h"
#include "data/Recordset.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "generation/DocxComposer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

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
    int made = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const bool composerOnly = app.arguments().contains(QStringLiteral("--composer-only"));
    const ProgramPaths paths(QStringLiteral(BRIEFING_PROGRAM_DIR));
    DocumentEngine::instance().useProcessProfile();
    QTemporaryDir dir;
    const QByteArray style =
        library(paths, QStringLiteral("Select * From Template Where Tid=1")).first().bytes;
    const QList<Document> materials = library(paths, QStringLiteral("Select * From Material Where Tid=2"));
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
