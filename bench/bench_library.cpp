// The library on a team's PostgreSQL server against the library file: a library of
// 10,000 materials in 100 categories is uploaded to a private server; then the time to
// show the library trees (what a project window does when it reads the library: connect,
// check the tables, read both tables into result sets, build the tree models and views),
// with the bytes read and rows, from the server and from the file; then 50 briefings
// generated from either (composer first, the worker for what it declines), as a ratio.
//
// Bytes: from the server, the bytes the client's TCP socket received on the
// connection (the kernel's tcpi_bytes_received: TLS records and all, from the
// handshake on, without TCP/IP headers); from the file, the bytes this process read
// (rchar in /proc/self/io).
#include "BenchFigures.h"
#include "BenchProgram.h"
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/LibrarySchema.h"
#include "data/LibraryTransfer.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/WorkerBriefingMaker.h"
#include "support/PostgresServer.h"
#include "worker/WorkerPrograms.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>
#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// 100 categories of 100 materials each make the 10,000 materials; `pickMaterials` divides this
// product by `briefings`, giving a step of 200.
constexpr int categories = 100;
constexpr int materialsPerCategory = 100;
// Runs after the first one, which is discarded from the median.
constexpr int treeRuns = 7;
constexpr int briefings = 50;
constexpr int generationRounds = 5;
const QString password = QStringLiteral("bench-secret");

// Reads the `rchar` counter, which counts bytes returned by read-like system calls, page cache
// included; returns 0 when the file cannot be opened or has no such line.
qint64 processReadBytes()
{
    QFile file(QStringLiteral("/proc/self/io"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// What this process's TCP connections to the port (loopback) received so far: bytes
// and segments that carried data (about one per reply of the server).
struct Received {
    qint64 bytes = 0;
    qint64 segments = 0;
};

// Walks every open descriptor; `getpeername` fails on anything that is not a connected socket, and
// only IPv4 peers on `port` are summed. The counters are totals since each connection began, so
// callers subtract two readings to get the traffic of one stretch of work.
Received socketReceived(int port)
{
    Received total;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // `sin_port` is in network byte order, hence `ntohs` before comparing it with the port.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
            continue;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0) {
            total.bytes += qint64(info.tcpi_bytes_received);
            total.segments += info.tcpi_data_segs_in;
        }
    }
    return total;
}

// A library file of categories × materials, each material a bundled material's
// document under a name of its own, with the bundled styles.
void makeLargeLibrary(const QString& path, QTextStream& out)
{
    // The path holds a copy of the bundled library, so reading its materials first yields the
    // bundled documents to reuse.
    Connection file(path);
    QList<QByteArray> documents;
    {
        // The recordset lives only in this block, so it is gone before the transaction begins.
        Recordset bundled(file);
        bundled.open(Statements::materialAll());
        for (bundled.first(); !bundled.eof(); bundled.next()) {
            if (bundled.value(QStringLiteral("Tid")).toInt() == 2)
                documents << bundled.value(QStringLiteral("OLE")).toByteArray();
        }
    }
    // The delete and all 10,100 inserts run in one transaction; a failure throws before the
    // commit.
    QSqlDatabase db = file.database();
    if (!db.transaction())
        throw AppError(db.lastError().text());
    QSqlQuery query(db);
    // Every existing row goes, categories included, so the IDs handed out below start again from
    // 1.
    file.execute({QStringLiteral("DELETE FROM Material"), {}});
    // The six placeholder values give the prepared statement its parameters; `insert` rebinds them
    // by position for each row.
    prepareStatement(query, {QStringLiteral("INSERT INTO Material (ID, Pid, Name, Tid, OLE, IsSel) "
                                            "VALUES (?, ?, ?, ?, ?, ?)"),
                             {0, 0, QString(), 0, QVariant(), false}});
    qint64 id = 0;
    qint64 documentBytes = 0;
    // `id` is pre-incremented, so the first row gets ID 1, and after each call `id` holds the ID
    // just inserted, which is how a category's ID is read back.
    auto insert = [&](qint64 pid, const QString& name, int tid, const QVariant& document) {
        const QVariantList values{++id, pid, name, tid, document, false};
        for (int n = 0; n < values.size(); ++n)
            query.bindValue(n, values.at(n));
        if (!query.exec())
            throw AppError(query.lastError().text());
    };
    for (int c = 0; c < categories; ++c) {
        // Categories are rows with Tid 0 and no document, numbered with three digits: c = 0 gives
        // 分部工程001.
        insert(0, QStringLiteral("分部工程%1").arg(c + 1, 3, 10, QLatin1Char('0')), 0, QVariant());
        const qint64 category = id;
        for (int m = 0; m < materialsPerCategory; ++m) {
            // The offset `c + m` rotates the documents so each category starts at a different one:
            // with 7 documents, category 2's first material gets document 2.
            const QByteArray& document = documents.at((c + m) % documents.size());
            documentBytes += document.size();
            insert(category, QStringLiteral("分项%1-%2施工技术交底").arg(c + 1).arg(m + 1), 2, document);
        }
    }
    if (!db.commit())
        throw AppError(db.lastError().text());
    // The average is the sum of document bytes over 10,000 materials, in KB.
    out << QStringLiteral("library file: %1 categories, %2 materials (%3 bundled documents reused, %4 KB "
                          "average), %5 MB\n")
               .arg(categories)
               .arg(categories * materialsPerCategory)
               .arg(documents.size())
               .arg(documentBytes / (categories * materialsPerCategory) / 1024.0, 0, 'f', 1)
               .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1);
}

// The project window's library side: two trees, their models and result sets.
struct LibraryTrees {
    // Both models link rows by ID and Pid; the lists name the columns each one shows.
    RecordTreeModel materialModel{{QStringLiteral("ID"),
                                   QStringLiteral("Pid"),
                                   -1,
                                   {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("ID")}}};
    RecordTreeModel styleModel{
        {QStringLiteral("ID"),
         QStringLiteral("Pid"),
         -1,
         {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Pid"), QStringLiteral("Tid")}}};
    QTreeView materialTree;
    QTreeView styleTree;

    // The views are shown so that `repaint` in `showTrees` really paints them.
    LibraryTrees()
    {
        materialTree.setModel(&materialModel);
        styleTree.setModel(&styleModel);
        materialTree.resize(260, 400);
        styleTree.resize(260, 200);
        materialTree.show();
        styleTree.show();
    }
};

struct TreeFigures {
    double milliseconds = 0;
    qint64 bytes = 0;
    int rows = 0;
};

// Connect, check the tables, read both tables, models and views up to date and painted.
TreeFigures showTrees(LibraryTrees& trees, const std::function<void(Connection&)>& configure, int serverPort)
{
    // A bare connection, then `configure` points it at the file or the server, so one routine
    // serves every store.
    Connection connection;
    configure(connection);
    // Taken before the timer starts; only the file path uses it, as a difference.
    const qint64 readBefore = processReadBytes();
    QElapsedTimer timer;
    timer.start();
    // This is the "check the tables" step, and it counts toward the time.
    if (!LibrarySchema::isPresent(connection.database()))
        throw AppError(QStringLiteral("no library tables"));
    Recordset materials(connection);
    Recordset styles(connection);
    materials.open(Statements::materialAll());
    styles.open(Statements::templateAll());
    // The models hold pointers to these local recordsets, which is why both are reset to null
    // before the function returns.
    trees.materialModel.setDataSet(&materials);
    trees.styleModel.setDataSet(&styles);
    // Only the style tree is expanded; the material tree shows just its top level.
    trees.styleTree.expandAll();
    // `repaint` paints at once rather than scheduling it, so painting falls inside the timed span.
    trees.materialTree.viewport()->repaint();
    trees.styleTree.viewport()->repaint();
    TreeFigures figures;
    figures.milliseconds = timer.nsecsElapsed() / 1e6;
    figures.rows = materials.recordCount() + styles.recordCount();
    // For the server the figure is the socket's total since the connection began, handshake
    // included; for the file it is the bytes read during this run.
    figures.bytes = serverPort > 0 ? socketReceived(serverPort).bytes : processReadBytes() - readBefore;
    trees.materialModel.setDataSet(nullptr);
    trees.styleModel.setDataSet(nullptr);
    return figures;
}

double measureTrees(const QString& label, const std::function<void(Connection&)>& configure, int serverPort,
                    QTextStream& out)
{
    // One pair of views serves every run, and each run connects afresh.
    LibraryTrees trees;
    // The first run warms caches, as a second window would find them.
    const double first = showTrees(trees, configure, serverPort).milliseconds;
    QList<double> times;
    TreeFigures last;
    for (int run = 0; run < treeRuns; ++run) {
        last = showTrees(trees, configure, serverPort);
        times << last.milliseconds;
    }
    const double result = median(times);
    // `arg` fills the lowest-numbered placeholder left, so the eighth argument, `first`, lands at
    // %8 even though %8 appears before %6 in the text.
    out << QStringLiteral("trees from %1: median %2 ms of %3 runs (min %4, max %5, first %8); %6 rows, %7 "
                          "KB read\n")
               .arg(label)
               .arg(result, 0, 'f', 1)
               .arg(treeRuns)
               .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 1)
               .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 1)
               .arg(last.rows)
               .arg(last.bytes / 1024.0, 0, 'f', 1)
               .arg(first, 0, 'f', 1);
    out.flush();
    return result;
}

// The same overview fields go into every generated briefing from either store.
const BriefingFields fields{{QStringLiteral("工程名称"), QStringLiteral("滨江花园二期住宅工程")},
                            {QStringLiteral("建设单位"), QStringLiteral("滨江置业有限公司")},
                            {QStringLiteral("施工单位"), QStringLiteral("墨川建设工程有限公司")},
                            {QStringLiteral("监理单位"), QStringLiteral("江城监理咨询有限公司")},
                            {QStringLiteral("交底日期"), QStringLiteral("2026年12月13日")}};

// The ID lets each generation read its material's record on its own; the name labels the briefing
// and any error.
struct Pick {
    qint64 id;
    QString name;
};

// Materials spread over the library, one in every 200.
QList<Pick> pickMaterials(Connection& library)
{
    Recordset materials(library);
    materials.open(Statements::materialAll());
    QList<Pick> picks;
    int seen = 0;
    // The loop stops once `briefings` picks are taken; rows that are not materials (Tid other than
    // 2) are skipped without counting.
    for (materials.first(); !materials.eof() && picks.size() < briefings; materials.next()) {
        if (materials.value(QStringLiteral("Tid")).toInt() != 2)
            continue;
        // The post-increment makes the first material match (0 % 200 == 0), then the 201st, the
        // 401st and so on, up to 50 picks.
        if (seen++ % (categories * materialsPerCategory / briefings) == 0)
            picks.append({materials.value(QStringLiteral("ID")).toLongLong(),
                          materials.value(QStringLiteral("Name")).toString()});
    }
    return picks;
}

// The generation run's library side and document work: the style read from the
// library, then for each material its record read by ID and the briefing made.
// Returns briefings per second.
double generate(const QString& label, const std::function<void(Connection&)>& configure, int serverPort,
                const QList<Pick>& picks, QTextStream& out)
{
    Connection library;
    configure(library);
    // The connection is opened before `before` is read, so its setup traffic stays out of the
    // per-material figures.
    library.database();
    const Received before = serverPort > 0 ? socketReceived(serverPort) : Received{};
    // The factory supplies a worker-backed maker for whatever the composer declines; the two
    // counts printed below split the work between them.
    ComposingBriefingMaker maker(
        [] { return std::make_unique<WorkerBriefingMaker>(QStringLiteral(RENDER_WORKER)); });
    QElapsedTimer timer;
    timer.start();
    // Reading the style from the store is part of the timed work, as in a real generation.
    Recordset style(library);
    style.open(Statements::templateStyles());
    maker.setStyle(style.value(QStringLiteral("OLE")).toByteArray(),
                   style.value(QStringLiteral("Name")).toString());
    int made = 0;
    for (const Pick& pick : picks) {
        // Each material is read by its own query, so the server pays one round trip per briefing.
        Recordset material(library);
        material.open(Statements::materialById(pick.id));
        // A failed briefing is reported and skipped; `made` counts only non-empty results, so the
        // rate reflects briefings actually produced.
        try {
            if (!maker.make(material.value(QStringLiteral("OLE")).toByteArray(), pick.name, fields).isEmpty())
                ++made;
        } catch (const AppError& error) {
            out << label << ": " << pick.name << ": " << error.message() << "\n";
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    QString traffic;
    if (serverPort > 0) {
        const Received after = socketReceived(serverPort);
        // Deltas since the connection opened, divided by the number of picks.
        traffic = QStringLiteral("; per material %1 KB and %2 replies from the server")
                      .arg((after.bytes - before.bytes) / 1024.0 / picks.size(), 0, 'f', 1)
                      .arg(double(after.segments - before.segments) / picks.size(), 0, 'f', 1);
    }
    out << QStringLiteral("generation from %1: %2 briefings in %3 s, %4 per second (composed %5, by the "
                          "engine %6)%7\n")
               .arg(label)
               .arg(made)
               .arg(seconds, 0, 'f', 2)
               .arg(made / seconds, 0, 'f', 2)
               .arg(maker.composedCount())
               .arg(maker.engineCount())
               .arg(traffic);
    out.flush();
    return made / seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    // A widget application, since the trees are real views that get painted.
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // The parsing worker built beside this bench composes, unless the environment names another.
    if (qEnvironmentVariableIsEmpty(WorkerPrograms::parseVariable))
        qputenv(WorkerPrograms::parseVariable, PARSE_WORKER);
    out << "load average at start: " << loadAverage() << "\n";
    out.flush();
    QTemporaryDir dir;
    const ProgramPaths program = makeProgramFolder(dir.path());
    const QString libraryFile = dir.filePath(QStringLiteral("large.qdf"));
    QFile::copy(program.libraryDatabase(), libraryFile);
    // `QFile::copy` carries the source's permissions over, so the copy is made writable for the
    // owner before it is filled.
    QFile::setPermissions(libraryFile, QFile::ReadOwner | QFile::WriteOwner);
    try {
        makeLargeLibrary(libraryFile, out);

        // Without a server the bench stops with status 1 before measuring anything.
        PostgresServer server;
        if (!server.isValid()) {
            out << "no PostgreSQL server: " << server.error() << "\n";
            return 1;
        }
        // Two roles: `owner` owns the database and uploads to it, and `member` is the one every
        // measurement connects as.
        server.createUser(QStringLiteral("owner"), password);
        server.createUser(QStringLiteral("member"), password);
        server.createDatabase(QStringLiteral("library"), QStringLiteral("owner"));
        const ServerAddress owner = server.address(QStringLiteral("library"), QStringLiteral("owner"));
        const ServerAddress member = server.address(QStringLiteral("library"), QStringLiteral("member"));
        {
            Connection file(libraryFile);
            Connection upload;
            upload.setServer(owner, password);
            QElapsedTimer timer;
            timer.start();
            LibraryTransfer::upload(file, upload, {});
            out << QStringLiteral("upload to the server (TLS): %1 s\n")
                       .arg(timer.nsecsElapsed() / 1e9, 0, 'f', 2);
            // What the README asks a team's administrator to grant the others.
            QSqlQuery grant(upload.database());
            // `ANALYZE` refreshes the planner's statistics after the bulk upload, so the reads
            // that follow use current figures.
            for (const QString& statement :
                 {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Material, Template TO member"),
                  QStringLiteral("GRANT USAGE ON SEQUENCE material_id_seq, template_id_seq TO member"),
                  QStringLiteral("ANALYZE Material, Template")}) {
                if (!grant.exec(statement))
                    throw AppError(statement + QStringLiteral(": ") + grant.lastError().text());
            }
        }
        out.flush();

        const auto onFile = [&](Connection& c) { c.setDatabasePath(libraryFile); };
        const auto onServer = [&](Connection& c) { c.setServer(member, password); };
        // The same member address with TLS turned off, to show what encryption adds to reading the
        // trees.
        ServerAddress plain = member;
        plain.sslMode = QStringLiteral("disable");
        const auto onPlainServer = [&](Connection& c) { c.setServer(plain, password); };
        // The TLS server figure is the one set against the file and against the 500 ms target.
        const double serverTrees =
            measureTrees(QStringLiteral("the server (sslmode=require)"), onServer, server.port(), out);
        measureTrees(QStringLiteral("the server (sslmode=disable)"), onPlainServer, server.port(), out);
        const double fileTrees = measureTrees(QStringLiteral("the file"), onFile, 0, out);
        out << QStringLiteral("trees: server / file %1; target on the server under 500 ms: %2\n")
                   .arg(serverTrees / fileTrees, 0, 'f', 2)
                   .arg(serverTrees < 500 ? QStringLiteral("met") : QStringLiteral("NOT met"));
        out.flush();

        // The picks come from the file; the same IDs are then read from both stores.
        Connection picking(libraryFile);
        const QList<Pick> picks = pickMaterials(picking);
        // Alternating rounds, so that neither store gets the warmer machine.
        QList<double> fileRates;
        QList<double> serverRates;
        // Each round times the file and then the server, and the medians of the five rates are
        // compared.
        for (int round = 0; round < generationRounds; ++round) {
            fileRates << generate(QStringLiteral("the file"), onFile, 0, picks, out);
            serverRates << generate(QStringLiteral("the server (sslmode=require)"), onServer, server.port(),
                                    picks, out);
        }
        const double fileRate = median(fileRates);
        const double serverRate = median(serverRates);
        out << QStringLiteral("generation, median of %1 rounds: file %2 per second, server %3 per second; "
                              "server / file %4\n")
                   .arg(generationRounds)
                   .arg(fileRate, 0, 'f', 2)
                   .arg(serverRate, 0, 'f', 2)
                   .arg(serverRate / fileRate, 0, 'f', 2);
    } catch (const AppError& error) {
        // Any error in setup or in a measurement ends the bench with status 1, and the load at the
        // end is not printed.
        out << "failed: " << error.message() << "\n";
        return 1;
    }
    out << "load average at end: " << loadAverage() << "\n";
    return 0;
}
