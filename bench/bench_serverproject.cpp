// A project of 10,000 briefings on the team's server (a PostgreSQL server of the bench's
// own on this machine, with TLS): the project window's load step until the index tree
// is shown; click to shown once the engine is warm; a rename by one program seen by
// another through the server's notifications; and automatic generation of 50 briefings
// into the server project against the same into a project file.
#include "BenchDocuments.h"
#include "BenchFigures.h"
#include "BenchProgram.h"
#include "LargeProject.h"
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "data/LibraryTransfer.h"
#include "data/ProgramPaths.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/ServerProjects.h"
#include "data/Statements.h"
#include "frame/DocumentEngine.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/WorkerBriefingMaker.h"
#include "model/Project.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/PostgresServer.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>

namespace {

// The one password given to the server user "owner" and used again for every later connection and
// project open; a different value at any of those places would fail the log-in.
const QString password = QStringLiteral("bench-secret");
// The category row that addBatchCategory inserts and that generate looks for by exact text among
// the dialog's top rows; the two must stay the same string.
const QString batchCategory = QStringLiteral("批量素材");
// Both the number of materials added to the batch category and the count that generate requires
// the dialog to have made; any other count throws.
constexpr int generated = 50;
constexpr int generationRounds = 3;
// Each round renames a different briefing, rows 1 to 20 of the index, so no rename repeats a name
// already stored.
constexpr int notificationRounds = 20;

// The briefings sit under the tree's first top-level row, so n counts among its children from
// zero; the tree's model is taken to be a RecordTreeModel.
QModelIndex briefingNode(TFrmChild& window, int n)
{
    auto* model = qobject_cast<RecordTreeModel*>(window.indexTree()->model());
    return model->index(n, 0, model->index(0, 0));
}

// Until the briefing is on screen.
double clickToShown(TFrmChild& window, int n)
{
    // The same timer bounds the wait below at 120 s, so a briefing that never shows still returns,
    // with a time near 120000 ms.
    QElapsedTimer timer;
    timer.start();
    window.indexTree()->setCurrentIndex(briefingNode(window, n));
    window.cxDBTreeIndexClick();
    // The briefing counts as shown once the frame has a document path; each pass waits at most 5
    // ms for events.
    while (window.documentPane().frame().DocumentPath().isEmpty() && !timer.hasExpired(120000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Painting is forced now so the time includes drawing the briefing, not just loading it.
    window.documentPane().frame().view()->viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// Times of 10, 12 and 30 ms give min 10.0 ms, max 30.0 ms and "(x3)"; every figure has one
// decimal.
QString figures(const QList<double>& times)
{
    return QStringLiteral("median %1 ms, min %2 ms, max %3 ms (x%4)")
        .arg(median(times), 0, 'f', 1)
        .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 1)
        .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1)
        .arg(times.size());
}

QString verdict(bool met)
{
    // The word printed after each figure that has a target.
    return met ? QStringLiteral("met") : QStringLiteral("NOT met");
}

// A category of 50 materials in the library file, copies of the bundled ones in turn.
void addBatchCategory(const QString& libraryFile)
{
    // Works on the library file given, which main makes in its own program folder, not the built
    // one.
    Connection library(libraryFile);
    QList<QByteArray> documents;
    Recordset materials(library);
    // The existing materials of Tid 2, in ID order, are the documents to copy; new materials get
    // Tid 2 as well, and the category row Tid 1.
    materials.open({QStringLiteral("Select * From Material Where Tid=2 Order By ID"), {}});
    for (materials.first(); !materials.eof(); materials.next())
        documents << materials.value(QStringLiteral("OLE")).toByteArray();
    // One prepared statement serves the category and all 50 materials: each exec uses the four
    // positional values added just before it.
    QSqlQuery insert(library.database());
    insert.prepare(QStringLiteral("INSERT INTO Material (Pid, Name, Tid, OLE) VALUES (?, ?, ?, ?)"));
    insert.addBindValue(0);
    insert.addBindValue(batchCategory);
    insert.addBindValue(1);
    // The category row itself carries no document.
    insert.addBindValue(QByteArray());
    if (!insert.exec())
        throw AppError(QStringLiteral("the batch category was not added"));
    // The new category's ID becomes the Pid of each material inserted below.
    const qint64 category = insert.lastInsertId().toLongLong();
    // Documents are reused in turn: with 7 bundled materials, n = 7 copies the first again.
    for (int n = 0; n < generated; ++n) {
        insert.addBindValue(category);
        // Named "批量素材 1" to "批量素材 50".
        insert.addBindValue(QStringLiteral("批量素材 %1").arg(n + 1));
        insert.addBindValue(2);
        insert.addBindValue(documents.at(n % documents.size()));
        insert.exec();
    }
}

// Generates the batch category's materials into the open project; returns seconds.
double generate(Connection& library, Project& project, const QString& journals)
{
    // The library, the project's connection, one field value for the project name, a maker factory
    // that wraps a worker maker in a composing one, a callback that reloads the project and the
    // journals folder.
    GenerationTarget target{library,
                            project.connection(),
                            {{QStringLiteral("工程名称"), QStringLiteral("滨江花园二期住宅工程")}},
                            [] {
                                return std::make_unique<ComposingBriefingMaker>(
                                    [] { return std::make_unique<WorkerBriefingMaker>(); });
                            },
                            [&project] { project.reload(); },
                            {},
                            journals};
    // The project's own index statement, server project ID and key, so the same function serves
    // the file and the server project.
    target.indexStatement = project.indexStatement();
    target.serverProjectId = project.location().projectId();
    target.projectKey = project.key();
    TFrmAutoJD dialog(std::move(target));
    QAbstractItemModel* model = dialog.cxTreeMaterial->model();
    // Only top-level rows whose text is the batch category are checked, through the check-state
    // role.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex node = model->index(row, 0);
        if (node.data().toString() == batchCategory)
            model->setData(node, Qt::Checked, Qt::CheckStateRole);
    }
    // The timer covers the generation alone, not building the dialog or checking the category.
    QElapsedTimer timer;
    timer.start();
    dialog.BtnOKClick();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Throws AppError, which main catches, prints and turns into status 1.
    if (dialog.made().size() != generated)
        throw AppError(QStringLiteral("generation made %1 briefings").arg(dialog.made().size()));
    return seconds;
}

// The briefing is made with an engine in a process of its own, so that this process
// starts its engine as the program does.
QByteArray briefingFromChild(const QString& work)
{
    // Runs this same program with "--make-briefing" and the folder; main's first branch writes
    // briefing.docx there, which is read back; a missing file gives empty bytes.
    QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-briefing"), work});
    QFile file(work + QStringLiteral("/briefing.docx"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Child mode, taken only with exactly two arguments; it makes the two-page briefing in the
    // folder given and passes status 0 to endProcess.
    if (argc == 3 && QByteArray(argv[1]) == "--make-briefing") {
        twoPageBriefing(ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR)), QString::fromLocal8Bit(argv[2]));
        DocumentEngine::endProcess(0);
    }
    QTextStream out(stdout);
    // The workers built beside the bench are used unless the environment already names others.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::renderVariable))
        qputenv(WorkerPrograms::renderVariable, RENDER_WORKER);
    // Holds the program folder, the project file, journals and the child's briefing, so one run
    // leaves nothing behind.
    QTemporaryDir dir;
    // Generation journals stay in the bench's folder.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    // The load average at start and at end shows how busy the machine was while the figures were
    // taken.
    out << "load average at start: " << loadAverage() << "\n";
    out.flush();
    int status = 0;
    try {
        const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
        // The batch category goes into this program folder's library copy, which the library
        // upload below sends to the server.
        const ProgramPaths program = makeProgramFolder(dir.path());
        addBatchCategory(program.libraryDatabase());
        const QString projectFile = dir.filePath(QStringLiteral("large.KXF"));
        QFile::copy(built.projectTemplate(), projectFile);
        // Owner read and write are set so the copied template can be filled and opened for
        // writing.
        QFile::setPermissions(projectFile, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray briefing = briefingFromChild(dir.path());
        // Every record gets the same briefing bytes; the record number is ignored.
        fillLargeProject(projectFile, [&](int) { return briefing; });
        out << "project: " << largeProjectRecords << " records with a " << briefing.size() / 1024
            << " KB briefing each\n";

        PostgresServer server;
        // Without a server nothing below can run, so the run stops with the server's error.
        if (!server.isValid())
            throw AppError(QStringLiteral("no PostgreSQL server: ") + server.error());
        server.createUser(QStringLiteral("owner"), password);
        server.createDatabase(QStringLiteral("office"), QStringLiteral("owner"));
        // The address of database "office" as user "owner", used for the upload, the library and
        // both projects.
        const ServerAddress owner = server.address(QStringLiteral("office"), QStringLiteral("owner"));
        qint64 projectId = 0;
        {
            Connection upload;
            upload.setServer(owner, password);
            Connection library(program.libraryDatabase());
            // The library is uploaded first; only the project upload after it is timed.
            LibraryTransfer::upload(library, upload, {});
            Connection file(projectFile);
            QElapsedTimer timer;
            timer.start();
            projectId = ServerProjects(upload).upload(file, QStringLiteral("大型工程"), {}, {});
            out << QStringLiteral("upload of the project to the server (TLS): %1 s\n")
                       .arg(timer.nsecsElapsed() / 1e9, 0, 'f', 2);
            // Refreshes the server's statistics on the freshly filled index table, so later
            // queries are planned on its real row count.
            QSqlQuery analyze(upload.database());
            analyze.exec(QStringLiteral("ANALYZE JdIndex"));
        }
        // From here the program's library is the one on the server.
        LibrarySource::current().useServer(owner, password);
        const ProjectLocation onServer =
            ProjectLocation::ofServer(owner, projectId, QStringLiteral("大型工程"));

        // The engine running, as a while after the program started.
        DocumentEngine::instance().startInBackground();
        // Waits up to 60 s while the engine is starting, so first clicks do not include its start.
        QElapsedTimer engine;
        engine.start();
        while (DocumentEngine::instance().isStarting() && !engine.hasExpired(60000))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

        {
            // The server project's window and the same project as a file beside it, their
            // clicks alternating so that the machine's load weighs on both alike: the
            // difference is the server's share.
            TFrmChild window(program);
            window.setLocation(onServer);
            window.resize(1200, 800);
            QSignalSpy loaded(&window, &TFrmChild::loaded);
            QElapsedTimer timer;
            timer.start();
            window.show();
            loaded.wait(60000);
            window.indexTree()->expand(window.indexTree()->model()->index(0, 0));
            window.indexTree()->viewport()->repaint();
            // The window's fixed 500 ms delay is taken off; the target is the remaining time under
            // 500 ms.
            const double shown = timer.nsecsElapsed() / 1e6 - 500;
            out << QStringLiteral(
                       "open to tree shown: %1 ms after the window's 500 ms delay; target 500 ms: %2\n")
                       .arg(shown, 0, 'f', 1)
                       .arg(verdict(shown < 500));
            out.flush();
            // The file window is opened without timing; it only serves the comparison of clicks.
            TFrmChild fileWindow(program);
            fileWindow.setLocation(ProjectLocation::ofFile(projectFile));
            fileWindow.resize(1200, 800);
            QSignalSpy fileLoaded(&fileWindow, &TFrmChild::loaded);
            fileWindow.show();
            fileLoaded.wait(60000);
            fileWindow.indexTree()->expand(fileWindow.indexTree()->model()->index(0, 0));
            // Rows 0 and 1 are clicked once in each window and not counted, so the timed clicks
            // find the engine warm.
            for (TFrmChild* each : {&window, &fileWindow}) {
                clickToShown(*each, 0);
                clickToShown(*each, 1);
            }
            // Briefings not shown recently, one after the other: each is read from its store.
            QList<double> clicks;
            QList<double> fileClicks;
            // Rows 10, 13 and so on up to 67, each clicked once per window, server window first in
            // every round.
            for (int round = 0; round < 20; ++round) {
                clicks << clickToShown(window, 10 + 3 * round);
                fileClicks << clickToShown(fileWindow, 10 + 3 * round);
            }
            out << QStringLiteral("click to shown, warm, not shown recently: %1; target 150 ms: %2\n")
                       .arg(figures(clicks))
                       .arg(verdict(median(clicks) < 150));
            // The server's share is the median of server clicks minus the median of file clicks.
            out << QStringLiteral("the same clicks on the project file, alternating: %1; the server's share "
                                  "(difference of medians): %2 ms\n")
                       .arg(figures(fileClicks))
                       .arg(median(clicks) - median(fileClicks), 0, 'f', 1);
            out.flush();
            fileWindow.closeAgreed();
            window.closeAgreed();
        }

        {
            // Two projects on the same server project stand for two programs open at once.
            Project one(onServer);
            one.open(false, password);
            Project other(onServer);
            other.open(false, password);
            // The server's part of a click: who edits the briefing, then its record.
            QList<double> reads;
            for (int round = 0; round < 20; ++round) {
                // Rows 200 to 219, none of them clicked in the windows above.
                const qint64 id = one.index()->valueAt(200 + round, QStringLiteral("ID")).toLongLong();
                QElapsedTimer timer;
                timer.start();
                one.briefingHolder(id);
                // The record's document is read only when the briefing record exists.
                if (Recordset* record = one.briefing(id))
                    record->value(QStringLiteral("OLE"));
                reads << timer.nsecsElapsed() / 1e6;
            }
            out << QStringLiteral("a click's reads from the server (editor, then the record): %1\n")
                       .arg(figures(reads));
            // Renames are made through one and watched on other, so only a notification from the
            // server can fire this spy.
            QSignalSpy renamed(&other, &Project::renamed);
            const Recordset& index = *one.index();
            QList<double> seen;
            for (int round = 0; round < notificationRounds; ++round) {
                const qint64 id = index.valueAt(1 + round, QStringLiteral("ID")).toLongLong();
                // Emptied each round so the wait below ends only on this round's rename, or after
                // 10 s.
                renamed.clear();
                QElapsedTimer timer;
                timer.start();
                one.rename(id, QStringLiteral("改名 %1").arg(round));
                while (renamed.isEmpty() && !timer.hasExpired(10000))
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                seen << timer.nsecsElapsed() / 1e6;
            }
            out << QStringLiteral("rename by one program seen by another: %1; target 1000 ms: %2\n")
                       .arg(figures(seen))
                       .arg(verdict(median(seen) < 1000));
            out.flush();
        }

        {
            // Generation reads the library from the server, as the program would once the library
            // is there.
            Connection library;
            library.setServer(owner, password);
            Project intoServer(onServer);
            intoServer.open(false, password);
            Project intoFile(ProjectLocation::ofFile(projectFile));
            intoFile.open(false);
            const QString journals = dir.filePath(QStringLiteral("journals"));
            // Alternating rounds, so that neither store gets the warmer machine.
            QList<double> serverTimes;
            QList<double> fileTimes;
            // The file goes first in every round and the server second.
            for (int round = 0; round < generationRounds; ++round) {
                fileTimes << generate(library, intoFile, journals);
                serverTimes << generate(library, intoServer, journals);
                out << QStringLiteral("generation round %1: %2 briefings into the file %3 s, into the server "
                                      "project %4 s\n")
                           .arg(round + 1)
                           .arg(generated)
                           .arg(fileTimes.last(), 0, 'f', 2)
                           .arg(serverTimes.last(), 0, 'f', 2);
                out.flush();
            }
            // Ratio of medians: file 10 s and server 18 s give 1.80, which meets the target of 2
            // or less.
            const double ratio = median(serverTimes) / median(fileTimes);
            out << QStringLiteral(
                       "generation of %1, median of %2 rounds: file %3 s, server %4 s; server / file "
                       "%5; target within 2x: %6\n")
                       .arg(generated)
                       .arg(generationRounds)
                       .arg(median(fileTimes), 0, 'f', 2)
                       .arg(median(serverTimes), 0, 'f', 2)
                       .arg(ratio, 0, 'f', 2)
                       .arg(verdict(ratio <= 2));
        }
    } catch (const AppError& error) {
        // Stops at the first failing step; the later measurements are not made.
        out << "failed: " << error.message() << "\n";
        status = 1;
    }
    // The run closes through endProcess rather than by returning from main.
    out << "load average at end: " << loadAverage() << "\n";
    out.flush();
    // The engine is never torn down (it may hang at exit).
    DocumentEngine::endProcess(status);
}
