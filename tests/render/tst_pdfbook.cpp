// The PDF book through the real worker, the real engine and qpdf: outline and page
// order follow the index tree, overview values are in the text, cancel and failure
// leave nothing behind, a worker that crashes costs one briefing.

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "render/PdfBook.h"
#include "support/Files.h"
#include "support/PdfOutline.h"
#include "support/TempProgramFolder.h"
#include "worker/WorkerPrograms.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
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

} // namespace

class TestPdfBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bookFollowsTheTree();
    void cancelLeavesNothing();
    void failedWriteKeepsTheOldFile();
    void crashCostsOneBriefing();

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
    QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 4, 5}));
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

QTEST_GUILESS_MAIN(TestPdfBook)
#include "tst_pdfbook.moc"
