// The PDF book through the real worker, the real engine and qpdf: outline and page
// order follow the index tree, overview values are in the text, cancel and failure
// leave nothing behind, a worker that crashes costs one briefing. The pool of workers:
// every worker gets work, a killed one is replaced, one past the memory limit is
// replaced between briefings, and the workers end with the pool and with the process.

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentEngine.h"
#include "render/PdfBook.h"
#include "support/Files.h"
#include "support/PdfOutline.h"
#include "support/TempProgramFolder.h"
#include "worker/WorkerPrograms.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace {

const QString projectName = QStringLiteral("滨江花园二期住宅工程");

// An RTF briefing: its name as text and an empty bookmark 工程名称 for the overview.
QByteArray briefing(const QString& name)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Noto Sans CJK SC;}}\\f0\\uc1 ";
    const auto escaped = [](const QString& text) {
        QByteArray out;
        for (const QChar c : text)
            out += c.unicode() < 128 ? QByteArray(1, char(c.unicode()))
                                     : "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
        return out;
    };
    rtf += escaped(QStringLiteral("交底：")) + escaped(name) + "\\par ";
    rtf += escaped(QStringLiteral("工程：")) + "{\\*\\bkmkstart " + escaped(QStringLiteral("工程名称")) +
           "}{\\*\\bkmkend " + escaped(QStringLiteral("工程名称")) + "}\\par}";
    return rtf;
}

QString pdfText(const QString& pdf, int page = 0)
{
    QProcess process;
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    process.start(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

const QString wholeShape = QStringLiteral("Other(x1@1) A(a1@2 B(b1@3 b2@4) a2@5 坏交底@6) c1@7");

// Gone, or a zombie that nobody reaps (a container's first process may not).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Set in the child that starts a pool and ends as the program ends.
constexpr char poolChildVariable[] = "BRIEFING_PDFBOOK_POOL_CHILD";

} // namespace

class TestPdfBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bookFollowsTheTree();
    void cancelLeavesNothing();
    void failedWriteKeepsTheOldFile();
    void crashCostsOneBriefing();
    void copiesAreRenderedOnce();
    void changeMarksOnlyWhenAsked_data();
    void changeMarksOnlyWhenAsked();
    void warmPoolSharesTheBook();
    void killedWorkerIsReplaced();
    void workersPastTheMemoryLimitAreReplaced();
    void workersEndWithThePool();
    void workersEndWithTheProcess();

private:
    TempProgramFolder m_program;
    QString m_project;
    qint64 m_folderA = 0;
    QTemporaryDir m_out;
};

void TestPdfBook::initTestCase()
{
    QVERIFY(m_program.isValid());
    m_project = m_program.newProject();
    Connection connection(m_project);
    Recordset index(connection);
    index.open(Statements::indexAll());
    // Other(x1) A(a1 B(b1 b2) a2 坏交底) c1, built out of order to test tree order.
    const auto add = [&](const QString& name, qint64 parent) {
        const QString file = m_out.filePath(name + QStringLiteral(".rtf"));
        QVERIFY(writeFile(file, briefing(name)));
        DocumentRecords::appendBriefing(index, name, parent, file);
    };
    const qint64 other = DocumentRecords::appendFolder(index, QStringLiteral("Other"), 0);
    m_folderA = DocumentRecords::appendFolder(index, QStringLiteral("A"), 0);
    add(QStringLiteral("a1"), m_folderA);
    const qint64 b = DocumentRecords::appendFolder(index, QStringLiteral("B"), m_folderA);
    add(QStringLiteral("x1"), other);
    add(QStringLiteral("b1"), b);
    add(QStringLiteral("b2"), b);
    add(QStringLiteral("a2"), m_folderA);
    add(QStringLiteral("坏交底"), m_folderA);
    add(QStringLiteral("c1"), 0);
    QVERIFY(QFileInfo(QStringLiteral(RENDER_WORKER)).isExecutable());
}

void TestPdfBook::bookFollowsTheTree()
{
    Connection connection(m_project);
    RenderWorker worker(QStringLiteral(RENDER_WORKER));
    const QString target = m_out.filePath(QStringLiteral("book.pdf"));
    QList<int> seen;
    const PdfBookResult result =
        PdfBook::write(connection, m_folderA, target, worker,
                       {true, projectName, {{QStringLiteral("工程名称"), projectName}}},
                       [&](int done, int total, const QString&) {
                           seen << done;
                           return total == 5;
                       });
    QVERIFY(!result.cancelled);
    // Once before each briefing is handed out (the worker may hold the next one while
    // it renders), once at the end; done never goes back.
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 5);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(result.briefings, 5);
    QVERIFY(result.skipped.isEmpty());

    QPDF pdf;
    pdf.processFile(QFile::encodeName(target).constData());
    QCOMPARE(int(pdf.getAllPages().size()), result.pages);
    QCOMPARE(result.pages, 5);
    QPDFOutlineDocumentHelper outline(pdf);
    QCOMPARE(outlineShape(outline.getTopLevelOutlines(), pdf),
             QStringLiteral("a1@1 B(b1@2 b2@3) a2@4 坏交底@5"));
    QCOMPARE(QString::fromStdString(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value()),
             projectName);
    // Each briefing on its own page, with the overview value written in.
    const QStringList order{"a1", "b1", "b2", "a2", "坏交底"};
    for (int page = 1; page <= 5; ++page) {
        const QString text = pdfText(target, page);
        QVERIFY2(text.contains(QStringLiteral("交底：") + order[page - 1]), qPrintable(text));
        QVERIFY2(text.contains(projectName), qPrintable(text));
    }
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".partial")));

    // Without a folder: the whole project, top-level nodes in their order.
    const QString whole = m_out.filePath(QStringLiteral("whole.pdf"));
    QCOMPARE(PdfBook::write(connection, 0, whole, worker, {}, {}).briefings, 7);
    QPDF all;
    all.processFile(QFile::encodeName(whole).constData());
    QCOMPARE(outlineShape(QPDFOutlineDocumentHelper(all).getTopLevelOutlines(), all),
             QStringLiteral("Other(x1@1) A(a1@2 B(b1@3 b2@4) a2@5 坏交底@6) c1@7"));
}

void TestPdfBook::cancelLeavesNothing()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("book.pdf"));
    QVERIFY(writeFile(target, "old book"));
    Connection connection(m_project);
    RenderWorker worker(QStringLiteral(RENDER_WORKER));
    const PdfBookResult result = PdfBook::write(connection, m_folderA, target, worker, {},
                                                [](int done, int, const QString&) { return done < 2; });
    QVERIFY(result.cancelled);
    QCOMPARE(readFile(target), QByteArray("old book"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.pdf"});
}

void TestPdfBook::failedWriteKeepsTheOldFile()
{
    // A folder where the partial file goes: the write fails at the end of the run.
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("book.pdf"));
    QVERIFY(writeFile(target, "old book"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("book.pdf.partial")));
    Connection connection(m_project);
    RenderWorker worker(QStringLiteral(RENDER_WORKER));
    QVERIFY_THROWS_EXCEPTION(AppError, PdfBook::write(connection, m_folderA, target, worker, {}, {}));
    QCOMPARE(readFile(target), QByteArray("old book"));
}

void TestPdfBook::crashCostsOneBriefing()
{
    qputenv(WorkerPrograms::abortOnVariable, QStringLiteral("坏交底").toUtf8());
    Connection connection(m_project);
    RenderWorker worker(QStringLiteral(RENDER_WORKER));
    const QString target = m_out.filePath(QStringLiteral("crash.pdf"));
    const PdfBookResult result = PdfBook::write(connection, 0, target, worker, {}, {});
    qunsetenv(WorkerPrograms::abortOnVariable);
    QCOMPARE(result.skipped, QStringList{QStringLiteral("坏交底")});
    QCOMPARE(result.briefings, 6);
    // The worker was replaced after the crash and the run went on (c1 follows).
    QCOMPARE(worker.channel().starts(), 2);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(target).constData());
    QCOMPARE(outlineShape(QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines(), pdf),
             QStringLiteral("Other(x1@1) A(a1@2 B(b1@3 b2@4) a2@5) c1@6"));
    QCOMPARE(PdfBook::skippedMessage(result.skipped), QStringLiteral("以下交底无法生成，已跳过：\n坏交底"));
}

void TestPdfBook::copiesAreRenderedOnce()
{
    // The same document in two folders; the worker would die on the copy's name.
    const QString project = m_program.newProject(QStringLiteral("copies.KXF"));
    {
        Connection connection(project);
        Recordset index(connection);
        index.open(Statements::indexAll());
        const QString file = m_out.filePath(QStringLiteral("same.rtf"));
        QVERIFY(writeFile(file, briefing(QStringLiteral("原件"))));
        DocumentRecords::appendBriefing(index, QStringLiteral("原件"),
                                        DocumentRecords::appendFolder(index, QStringLiteral("X"), 0), file);
        DocumentRecords::appendBriefing(index, QStringLiteral("副本"),
                                        DocumentRecords::appendFolder(index, QStringLiteral("Y"), 0), file);
    }
    qputenv(WorkerPrograms::abortOnVariable, QStringLiteral("副本").toUtf8());
    Connection connection(project);
    RenderPool pool(2, QStringLiteral(RENDER_WORKER));
    const QString target = m_out.filePath(QStringLiteral("copies.pdf"));
    const PdfBookResult result = PdfBook::write(connection, 0, target, pool, {}, {});
    qunsetenv(WorkerPrograms::abortOnVariable);
    QVERIFY(result.skipped.isEmpty());
    QCOMPARE(result.briefings, 2);
    QCOMPARE(outlineOfFile(target), QStringLiteral("X(原件@1) Y(副本@2)"));
    QVERIFY(pdfText(target, 2).contains(QStringLiteral("交底：原件")));
}

void TestPdfBook::changeMarksOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("marks");
    QTest::newRow("as accepted") << false;
    QTest::newRow("with marks") << true;
}

// A briefing with a tracked deletion and insertion reads as accepted unless the marks
// are asked for.
void TestPdfBook::changeMarksOnlyWhenAsked()
{
    QFETCH(bool, marks);
    const QString project = m_program.newProject(QStringLiteral("marks-%1.KXF").arg(marks));
    Connection connection(project);
    {
        Recordset index(connection);
        index.open(Statements::indexAll());
        const QString file = m_out.filePath(QStringLiteral("marked.rtf"));
        QVERIFY(writeFile(file, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}"
                                "{\\*\\revtbl{Unknown;}{Inspector;}}\\f0 Kept words "
                                "{\\deleted\\revauth1 Deletedword}{\\revised\\revauth1 Insertedword}\\par}"));
        DocumentRecords::appendBriefing(index, QStringLiteral("修订"), 0, file);
    }
    RenderWorker worker(QStringLiteral(RENDER_WORKER));
    PdfBookOptions options;
    options.changeMarks = marks;
    const QString target = m_out.filePath(QStringLiteral("marks-%1.pdf").arg(marks));
    QCOMPARE(PdfBook::write(connection, 0, target, worker, options, {}).briefings, 1);
    const QString text = pdfText(target);
    QVERIFY2(text.contains(QStringLiteral("Insertedword")), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("Deletedword")), marks);
}

void TestPdfBook::warmPoolSharesTheBook()
{
    RenderPool pool(2, QStringLiteral(RENDER_WORKER));
    pool.warmUp();
    pool.awaitWarmUp();
    const QList<qint64> warm = pool.processIds();
    QCOMPARE(warm.size(), 2);
    Connection connection(m_project);
    const QString target = m_out.filePath(QStringLiteral("pool.pdf"));
    QSet<qint64> rendering;
    const PdfBookResult result =
        PdfBook::write(connection, 0, target, pool, {}, [&](int, int, const QString&) {
            for (int n = 0; n < pool.size(); ++n) {
                if (pool.worker(n).isBusy())
                    rendering.insert(pool.worker(n).channel().processId());
            }
            return true;
        });
    QCOMPARE(result.briefings, 7);
    QCOMPARE(result.pages, 7);
    QCOMPARE(outlineOfFile(target), wholeShape);
    // Both warm workers rendered, and neither was started again.
    QCOMPARE(rendering, QSet<qint64>(warm.begin(), warm.end()));
    QCOMPARE(pool.worker(0).channel().starts() + pool.worker(1).channel().starts(), 2);
    QCOMPARE(pool.processIds(), warm);
}

void TestPdfBook::killedWorkerIsReplaced()
{
    RenderPool pool(2, QStringLiteral(RENDER_WORKER));
    Connection connection(m_project);
    const QString target = m_out.filePath(QStringLiteral("killed.pdf"));
    qint64 killed = 0;
    const PdfBookResult result =
        PdfBook::write(connection, 0, target, pool, {}, [&](int, int, const QString& name) {
            // As a crash would: from outside, while it renders, with briefings to come.
            const bool middle =
                name == QLatin1String("b1") || name == QLatin1String("b2") || name == QLatin1String("a2");
            for (int n = 0; n < pool.size() && middle && killed == 0; ++n) {
                if (pool.worker(n).isBusy()) {
                    killed = pool.worker(n).channel().processId();
                    ::kill(pid_t(killed), SIGKILL);
                }
            }
            return true;
        });
    QVERIFY(killed > 0);
    // The book went on without it: at most its briefing is missing.
    QVERIFY2(result.skipped.size() <= 1, qPrintable(result.skipped.join(u' ')));
    QCOMPARE(result.briefings + result.skipped.size(), 7);
    QCOMPARE(result.pages, result.briefings);
    if (result.skipped.isEmpty())
        QCOMPARE(outlineOfFile(target), wholeShape);
    // Kept warm: the dead worker is replaced.
    pool.warmUp();
    pool.awaitWarmUp();
    QCOMPARE(pool.processIds().size(), 2);
    QVERIFY(!pool.processIds().contains(killed));
}

void TestPdfBook::workersPastTheMemoryLimitAreReplaced()
{
    RenderPool pool(2, QStringLiteral(RENDER_WORKER));
    pool.setMemoryLimit(1); // every engine is past a megabyte
    Connection connection(m_project);
    const QString target = m_out.filePath(QStringLiteral("recycled.pdf"));
    const PdfBookResult result = PdfBook::write(connection, 0, target, pool, {}, {});
    QVERIFY(result.skipped.isEmpty());
    QCOMPARE(outlineOfFile(target), wholeShape);
    // Seven briefings, two workers started with the first two; a worker takes at most
    // queueDepth briefings, and one past the limit takes no more and is replaced once
    // free: every later start is a replacement, and at least two were needed.
    static_assert(RenderPool::queueDepth == 2);
    QVERIFY(pool.recycled() >= 2);
    QCOMPARE(pool.worker(0).channel().starts() + pool.worker(1).channel().starts(), 2 + pool.recycled());
}

void TestPdfBook::workersEndWithThePool()
{
    QList<qint64> workers;
    {
        RenderPool pool(2, QStringLiteral(RENDER_WORKER));
        pool.warmUp();
        workers = pool.processIds();
        QCOMPARE(workers.size(), 2);
    }
    for (const qint64 pid : workers)
        QVERIFY(processEnded(pid));
}

void TestPdfBook::workersEndWithTheProcess()
{
    if (qEnvironmentVariableIsSet(poolChildVariable)) {
        // The program's end: no destructor runs, the pool is never stopped.
        auto* pool = new RenderPool(2, QStringLiteral(RENDER_WORKER));
        pool->warmUp();
        pool->awaitWarmUp();
        QTextStream(stdout) << "workers:" << pool->processIds()[0] << ' ' << pool->processIds()[1] << '\n';
        DocumentEngine::endProcess(0);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(poolChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("workersEndWithTheProcess")});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const qsizetype at = output.indexOf(QStringLiteral("workers:"));
    QVERIFY2(at >= 0, qPrintable(output));
    const QStringList pids = output.mid(at + 8).section(u'\n', 0, 0).split(u' ');
    QCOMPARE(pids.size(), 2);
    for (const QString& pid : pids)
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid.toLongLong()), 30000);
}

QTEST_GUILESS_MAIN(TestPdfBook)
#include "tst_pdfbook.moc"
