#include "support/DocxReader.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"

#include <QDeadlineTimer>
#include <QDir>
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

    void endsCleanly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("lines");
        const QString material = m_dir.filePath(QStringLiteral("material.docx"));
        const QString style = m_dir.filePath(QStringLiteral("style.docx"));
        const QByteArrayList shown{"shown 1", "shown 2", "closed"};
        QTest::newRow("endProcess after pictures") << QStringList{material, style} << 0 << shown;
        // Any exit, once the engine has started, ends before LibreOffice's handlers.
        QTest::newRow("return from main after pictures")
            << QStringList{QStringLiteral("--return"), material, style} << 0 << shown;
        QTest::newRow("return from main, engine never started")
            << QStringList{QStringLiteral("--return"), m_dir.filePath(QStringLiteral("missing.docx"))} << 3
            << QByteArrayList{"not shown 1"};
    }

    void endsCleanly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, lines);
        // A temporary folder of this case's own, holding the profile of a process that
        // has gone and of one that is running (this one).
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString stale =
            temp.filePath(QStringLiteral("briefing-office-profile-%1-abc123").arg(deadPid()));
        const QString live = temp.filePath(
            QStringLiteral("briefing-office-profile-%1-abc123").arg(QCoreApplication::applicationPid()));
        QVERIFY(QDir().mkpath(stale + QStringLiteral("/user")) &&
                QDir().mkpath(live + QStringLiteral("/user")));

        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp.path());
        driver.setProcessEnvironment(environment);
        driver.start(QStringLiteral(SHOW_DOCUMENTS), arguments);
        QVERIFY(driver.waitForStarted());
        // Showing takes what it takes (much more under a sanitizer); the end is what is
        // watched, with a generous limit: this finds a hang, it does not time anything.
        QByteArray output;
        const QDeadlineTimer showing(240000);
        while (!output.endsWith(lines.last() + '\n') && driver.state() == QProcess::Running &&
               !showing.hasExpired()) {
            driver.waitForReadyRead(1000);
            output += driver.readAllStandardOutput();
        }
        QVERIFY2(output.endsWith(lines.last() + '\n'), output.constData());
        QVERIFY2(driver.waitForFinished(30000), "the process did not end after its window had closed");
        const QByteArray errors = driver.readAllStandardError();
        QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
        QVERIFY2(driver.exitCode() == exitCode, errors.constData());
        QVERIFY2(!errors.contains("malloc()"), errors.constData());
        QVERIFY2(!errors.contains("ERROR: AddressSanitizer"), errors.constData());
        output += driver.readAllStandardOutput();
        const QByteArrayList printed = output.trimmed().split('\n');
        QVERIFY(printed.first().startsWith("profile " + QFile::encodeName(temp.path()) + '/'));
        QCOMPARE(printed.mid(1), lines);
        // The process's own profile went with it, the stale one went when it was made,
        // and a running process keeps its own.
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(printed.first().mid(8))));
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live));
    }

private:
    // The id of a process that has ended.
    static qint64 deadPid()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        gone.waitForStarted();
        const qint64 pid = gone.processId();
        gone.waitForFinished();
        return pid;
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCleanExit)
#include "tst_cleanexit.moc"
