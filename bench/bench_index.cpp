// Opening a large project: "Select * From JdIndex" over 10,000 briefings of about
// 30 KB each, then the index tree over it. Prints time and memory added, with the
// same figures for a plain statement that reads every document as well.
#include "LargeProject.h"
#include "ResidentMemory.h"
#include "data/Connection.h"
#include "data/ProgramPaths.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Thirty kilobytes per record, matching the size of a briefing; the size must stay a multiple of
// 4, because `fillRange` writes `documentSize / 4` 32-bit words and would leave a tail unfilled
// otherwise.
constexpr int documentSize = 30 * 1024;

void makeProject(const QString& path)
{
    QFile::copy(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)).projectTemplate(), path);
    // One buffer serves every record and is refilled on each call, so `Qt::Uninitialized` is
    // enough: every byte is overwritten before it is returned.
    QByteArray document(documentSize, Qt::Uninitialized);
    // The fixed seed makes the project's documents the same from one run to the next.
    QRandomGenerator generator(1);
    // The record number passed in is ignored; each call draws fresh random bytes into the shared
    // buffer.
    fillLargeProject(path, [&](int) {
        generator.fillRange(reinterpret_cast<quint32*>(document.data()), documentSize / 4);
        return document;
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.KXF"));
    QElapsedTimer timer;
    timer.start();
    makeProject(path);
    out << "project: " << largeProjectRecords << " records, " << QFile(path).size() / (1024 * 1024)
        << " MB, made in " << timer.elapsed() << " ms\n";

    {
        Connection connection(path);
        // The database is touched before `before` and the timer are taken, so whatever this call
        // costs stays out of both figures.
        connection.database();
        const double before = residentMegabytes();
        timer.restart();
        Recordset records(connection);
        records.open(Statements::indexAll());
        // The time for `open` alone; the tree's share is `built - opened`.
        const qint64 opened = timer.nsecsElapsed();
        RecordTreeModel model({QStringLiteral("ID"),
                               QStringLiteral("Pid"),
                               -1,
                               {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("ID")}});
        // Giving the model its data set builds the tree, so `built` covers the open and the tree
        // together.
        model.setDataSet(&records);
        const qint64 built = timer.nsecsElapsed();
        out << QStringLiteral(
                   "lazy:  open %1 ms, tree %2 ms, total %3 ms, memory added %4 MB (%5 top-level nodes)\n")
                   .arg(opened / 1e6, 0, 'f', 1)
                   .arg((built - opened) / 1e6, 0, 'f', 1)
                   .arg(built / 1e6, 0, 'f', 1)
                   .arg(residentMegabytes() - before, 0, 'f', 1)
                   .arg(model.rowCount());
    }
    {
        Connection connection(path);
        connection.database();
        const double before = residentMegabytes();
        timer.restart();
        QSqlQuery query(connection.database());
        // Forward-only lets the driver drop rows it has passed, but the loop keeps each row
        // itself, so the memory figure holds every document read.
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM JdIndex"));
        QList<QVariantList> rows;
        while (query.next())
            rows.append({query.value(0), query.value(1), query.value(2), query.value(3), query.value(4)});
        out << QStringLiteral("eager: read %1 rows with documents in %2 ms, memory added %3 MB\n")
                   .arg(rows.size())
                   .arg(timer.nsecsElapsed() / 1e6, 0, 'f', 1)
                   .arg(residentMegabytes() - before, 0, 'f', 1);
    }
    // Only the lazy path has targets; the eager figures are there for comparison.
    out << "targets: lazy total under 300 ms and under 30 MB added\n";
    return 0;
}
