// What keeping recovery copies costs the person typing: a two-page briefing is shown
// and typed into in bursts (two seconds of keys every 60 ms, then a pause of 1.5 s,
// when a copy is written), with copies kept and without. For each key: how late the
// window got to it after it was due (the window thread was busy, a copy for example).
// Rounds alternate between the two, on the same document.
#include "BenchDocuments.h"
#include "BenchFigures.h"
#include "data/RecoveryCopies.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "library/ShownDocument.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

constexpr int keyEvery = 60;     // ms between keys while typing
constexpr int burstKeys = 33;    // two seconds of typing
constexpr int pauseAfter = 1500; // ms of pause after each burst
constexpr int bursts = 5;

void waitUntil(const QElapsedTimer& clock, qint64 due)
{
    while (clock.elapsed() < due)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
}

// The lateness of every key of one round, in ms.
QList<double> typeRound(TFramerControl& frame, ShownDocument& shown, Recordset& record)
{
    shown.show(
        {QStringLiteral("JdIndex"), record.value(QStringLiteral("ID")).toLongLong(), QStringLiteral("交底")},
        record);
    frame.view()->setFocus();
    QList<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        for (int key = 0; key < burstKeys; ++key) {
            waitUntil(clock, due);
            late << double(clock.nsecsElapsed() / 1000 - due * 1000) / 1000.0;
            QTest::keyClick(frame.view(), char('a' + key % 26));
            due += keyEvery;
        }
        due += pauseAfter;
    }
    waitUntil(clock, due);
    shown.forget();
    return late;
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(values.size() * share)));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A briefing is looked at by the parsing worker before it is shown.
    qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
    const QString project = dir.filePath(QStringLiteral("p.KXF"));
    QFile::copy(built.projectTemplate(), project);
    const QByteArray briefing = twoPageBriefing(built, dir.path());
    qint64 id = 0;
    {
        Connection connection(project);
        Recordset index(connection);
        index.open(Statements::indexAll());
        id = DocumentRecords::appendBriefing(index, QStringLiteral("交底"), 0, briefing);
    }
    Connection connection(project);
    Recordset record(connection);
    record.open(Statements::indexById(id));

    TFramerControl frame;
    frame.resize(1000, 700);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        return 1;
    RecoveryCopies copies(dir.filePath(QStringLiteral("recovery")));

    // One copy alone, as a pause in typing makes it.
    ShownDocument timing(frame, dir.filePath(QStringLiteral("timing.docx")));
    timing.keepRecoveryCopies(&copies, project);
    timing.show({QStringLiteral("JdIndex"), id, QStringLiteral("交底")}, record);
    frame.view()->setFocus();
    QTest::keyClick(frame.view(), 'x');
    // The engine takes keys on a thread of its own.
    const QDeadlineTimer deadline(10000);
    while (!timing.hasChanges() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!timing.hasChanges()) {
        out << "the typed key did not reach the document\n";
        return 1;
    }
    QList<double> copyTimes;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer timer;
        timer.start();
        timing.keepRecoveryCopy();
        copyTimes << timer.nsecsElapsed() / 1e6;
    }
    timing.forget();
    out << QStringLiteral("briefing %1 KB; one recovery copy: median %2 ms, max %3 ms (x10)\n")
               .arg(briefing.size() / 1024)
               .arg(median(copyTimes), 0, 'f', 1)
               .arg(*std::max_element(copyTimes.begin(), copyTimes.end()), 0, 'f', 1);

    QList<double> lateOn;
    QList<double> lateOff;
    for (int round = 0; round < 3; ++round) {
        for (const bool keep : {false, true}) {
            ShownDocument shown(frame, dir.filePath(QStringLiteral("shown.docx")));
            if (keep)
                shown.keepRecoveryCopies(&copies, project);
            (keep ? lateOn : lateOff) << typeRound(frame, shown, record);
        }
    }
    for (const bool keep : {false, true}) {
        const QList<double>& late = keep ? lateOn : lateOff;
        out << QStringLiteral("typing, copies %1: %2 keys, late median %3 ms, 99th %4 ms, max %5 ms\n")
                   .arg(keep ? QStringLiteral("on ") : QStringLiteral("off"))
                   .arg(late.size())
                   .arg(median(late), 0, 'f', 1)
                   .arg(percentile(late, 0.99), 0, 'f', 1)
                   .arg(*std::max_element(late.begin(), late.end()), 0, 'f', 1);
    }
    out << "load " << loadAverage() << "\n";
    return 0;
}
