#include "support/DocxReader.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The process ends when its windows close, also after the engine has shown pictures,
// tables and lists: LibreOffice's own teardown at exit once left it hanging on a
// corrupted heap. Runs the show_documents driver, which quits as the program does.
class TestCleanExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        extractMaterial(m_dir.filePath(QStringLiteral("material.docx")));
        extractStyle(m_dir.filePath(QStringLiteral("style.docx")));
        // The point is the pictures: both documents carry one.
        for (const char* name : {"material.docx", "style.docx"}) {
            const QByteArray docx = readFile(m_dir.filePath(QString::fromLatin1(name)));
            QVERIFY2(!DocxReader::zipEntry(docx, QStringLiteral("word/media/image1.png")).isNull(), name);
        }
    }

    void endsAfterShowingPictures()
    {
        QProcess driver;
        driver.start(QStringLiteral(SHOW_DOCUMENTS), {m_dir.filePath(QStringLiteral("material.docx")),
                                                      m_dir.filePath(QStringLiteral("style.docx"))});
        QVERIFY(driver.waitForStarted());
        // Showing takes what it takes (much more under a sanitizer); the end is what is
        // watched, with a generous limit: this finds a hang, it does not time anything.
        QByteArray output;
        const QDeadlineTimer showing(240000);
        while (!output.contains("closed\n") && driver.state() == QProcess::Running && !showing.hasExpired()) {
            driver.waitForReadyRead(1000);
            output += driver.readAllStandardOutput();
        }
        QVERIFY2(output.contains("closed\n"), output.constData());
        QVERIFY2(driver.waitForFinished(30000), "the process did not end after its window had closed");
        const QByteArray errors = driver.readAllStandardError();
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QVERIFY2(driver.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("malloc()"), errors.constData());
        QVERIFY2(!errors.contains("ERROR: AddressSanitizer"), errors.constData());
        output += driver.readAllStandardOutput();
        const QList<QByteArray> lines = output.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith("profile /"));
        QCOMPARE(lines.mid(1), (QList<QByteArray>{"shown 1", "shown 2", "closed"}));
        // The engine's profile of that process went with it.
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(lines.at(0).mid(8))));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCleanExit)
#include "tst_cleanexit.moc"
