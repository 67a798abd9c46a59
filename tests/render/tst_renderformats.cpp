// The rendering worker on every kind of file a briefing's record may hold: Word 2007,
// Word 97 and RTF load with the filter their first bytes name; ODF text, which is a zip
// like Word 2007, falls back to the engine's detection; the overview value is written
// into its bookmark either way. What is not a document is refused, and the worker goes on.

#include "data/ProcessTempFolder.h"
#include "frame/OfficeDocument.h"
#include "render/PdfRendering.h"
#include "render/RenderWorker.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/WordFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString projectName = QStringLiteral("滨江花园二期住宅工程");

// A briefing with an empty bookmark 工程名称, as styles have it.
QByteArray briefingRtf(const QString& name)
{
    return WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("交底：") + name) +
                                     "{\\*\\bkmkstart " + WordFixtures::rtfText(QStringLiteral("工程名称")) +
                                     "}{\\*\\bkmkend " + WordFixtures::rtfText(QStringLiteral("工程名称")) +
                                     "}\\par\n");
}

QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestRenderFormats : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void filterFromFirstBytes_data();
    void filterFromFirstBytes();
    void everyFormatRenders_data();
    void everyFormatRenders();
    void nonDocumentsAreRefused_data();
    void nonDocumentsAreRefused();

private:
    // The worker sees no other folder of ours than its exchange folder.
    QTemporaryDir m_dir{ProcessTempFolder::exchangeFolder() + QStringLiteral("formats-XXXXXX")};
    RenderWorker m_worker{QStringLiteral(RENDER_WORKER)};
};

void TestRenderFormats::initTestCase()
{
    useTestEngineProfile();
    QVERIFY(m_dir.isValid());
}

void TestRenderFormats::filterFromFirstBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("filter");
    QTest::newRow("Word 2007") << QByteArray("PK\x03\x04\x14\x00", 6) << QStringLiteral("MS Word 2007 XML");
    QTest::newRow("Word 97") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00", 9)
                             << QStringLiteral("MS Word 97");
    QTest::newRow("RTF") << QByteArray("{\\rtf1\\ansi") << QStringLiteral("Rich Text Format");
    QTest::newRow("text") << QByteArray("plain words") << QString();
    QTest::newRow("PDF") << QByteArray("%PDF-1.7") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("cut short") << QByteArray("\xD0\xCF\x11") << QString();
}

void TestRenderFormats::filterFromFirstBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, filter);
    QCOMPARE(PdfRendering::filterOf(head), filter);
}

void TestRenderFormats::everyFormatRenders_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("Word 2007") << QStringLiteral("docx");
    QTest::newRow("Word 97") << QStringLiteral("doc");
    QTest::newRow("RTF") << QStringLiteral("rtf");
    QTest::newRow("ODF text, a zip too") << QStringLiteral("odt");
}

void TestRenderFormats::everyFormatRenders()
{
    QFETCH(QString, suffix);
    const QString rtf = m_dir.filePath(QStringLiteral("briefing.rtf"));
    QVERIFY(writeFile(rtf, briefingRtf(suffix)));
    // Named .dat, as the book names its scratch files: only the bytes tell the kind.
    const QString source = m_dir.filePath(suffix + QStringLiteral(".dat"));
    if (suffix == QLatin1String("rtf")) {
        QVERIFY(QFile::copy(rtf, source));
    } else {
        const QString converted = m_dir.filePath(QStringLiteral("briefing.") + suffix);
        OfficeDocument(rtf).saveAs(converted);
        QVERIFY(QFile::rename(converted, source));
    }
    const QString pdf = m_dir.filePath(suffix + QStringLiteral(".pdf"));
    QCOMPARE(m_worker.render(source, pdf, suffix, {{QStringLiteral("工程名称"), projectName}}), 1);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("交底：") + suffix), qPrintable(text));
    QVERIFY2(text.contains(projectName), qPrintable(text));
}

void TestRenderFormats::nonDocumentsAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text") << QByteArray("这不是文档\n");
    QTest::newRow("zip without a document") << QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x');
    QTest::newRow("Word 97 header only")
        << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(64, '\0');
    QTest::newRow("RTF cut short") << QByteArray("{\\rtf1\\ansi {\\fonttbl");
}

void TestRenderFormats::nonDocumentsAreRefused()
{
    QFETCH(QByteArray, bytes);
    const QString source = m_dir.filePath(QStringLiteral("broken.dat"));
    QVERIFY(writeFile(source, bytes));
    const QString pdf = m_dir.filePath(QStringLiteral("broken.pdf"));
    QFile::remove(pdf);
    const int starts = m_worker.channel().starts();
    try {
        m_worker.render(source, pdf, QStringLiteral("坏交底"), {});
        QFAIL("a broken file was rendered");
    } catch (const WorkerFailure& failure) {
        QFAIL(qPrintable(QStringLiteral("the worker died: ") + failure.message()));
    } catch (const AppError& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("无法打开")), qPrintable(error.message()));
    }
    // Refused in words, not by dying: the same worker renders the next briefing.
    QCOMPARE(m_worker.channel().starts(), qMax(1, starts));
}

QTEST_GUILESS_MAIN(TestRenderFormats)
#include "tst_renderformats.moc"
