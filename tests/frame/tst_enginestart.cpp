#include "common/AppError.h"
#include "frame/DocumentEngine.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Set in the process that runs one case of its parent.
constexpr char childVariable[] = "BRIEFING_ENGINE_START_CHILD";

// A program folder of links to the real one's files, without the part named; a part
// in a sub-folder leaves the rest of that folder in place.
bool linkProgramFolder(const QString& target, const QString& without)
{
    const QString real = DocumentEngine::defaultProgramFolder();
    QStringList folders{QString()};
    for (const QString& sub : QDir(real).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (without.startsWith(sub + u'/'))
            folders << sub;
    }
    for (const QString& folder : std::as_const(folders)) {
        const QDir from(real + u'/' + folder);
        if (!QDir().mkpath(target + u'/' + folder))
            return false;
        for (const QString& name : from.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
            if (relative == without || folders.contains(relative))
                continue;
            if (!QFile::link(from.filePath(name), target + u'/' + relative))
                return false;
        }
    }
    return true;
}

QString openingFails(TFramerControl& frame, const QString& file)
{
    try {
        frame.OpenDocument(file);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

} // namespace

// The engine starts, or says in words why it cannot, and the program goes on. A
// LibreOffice that lacks one of its start files crashes inside its start, and one that
// cannot write its profile ends the process with exit code 77: both are checked
// first. The engine starts once per process, so the cases run in this order and the
// engine starts only in the last.
class TestEngineStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(DocumentEngine::instance().isAvailable());
        m_style = m_dir.filePath(QStringLiteral("style.docx"));
        extractStyle(m_style);
        m_profile = m_dir.filePath(QStringLiteral("profile"));
    }

    void incompleteInstallationIsReported_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("services.rdb") << QStringLiteral("services.rdb");
        QTest::newRow("unorc") << QStringLiteral("unorc");
        QTest::newRow("types/offapi.rdb") << QStringLiteral("types/offapi.rdb");
        QTest::newRow("sofficerc") << QStringLiteral("sofficerc");
    }

    void incompleteInstallationIsReported()
    {
        QFETCH(QString, missing);
        const QString program =
            m_dir.filePath(QStringLiteral("program-") + QString(missing).replace(u'/', u'-'));
        QVERIFY(linkProgramFolder(program, missing));
        QVERIFY(!QFileInfo::exists(program + u'/' + missing));
        DocumentEngine::instance().configure(program, m_profile);
        QVERIFY(DocumentEngine::instance().isAvailable());

        TFramerControl frame;
        frame.show();
        const QString message = openingFails(frame, m_style);
        QVERIFY2(message.startsWith(QStringLiteral("无法启动文档引擎：LibreOffice 安装不完整（缺少 ")),
                 qPrintable(message));
        QVERIFY2(message.contains(program + u'/' + missing), qPrintable(message));
        QVERIFY(!DocumentEngine::instance().isStarted());
        QVERIFY(frame.DocumentPath().isEmpty());
        frame.CloseDocument();
    }

    // Later documents get the same message without another try, even when the file
    // has come back in the meantime.
    void failureIsRemembered()
    {
        const QString program = m_dir.filePath(QStringLiteral("program-remembered"));
        QVERIFY(linkProgramFolder(program, QStringLiteral("services.rdb")));
        DocumentEngine::instance().configure(program, m_profile);
        TFramerControl frame;
        const QString first = openingFails(frame, m_style);
        QVERIFY(first.contains(QStringLiteral("services.rdb")));
        QVERIFY(QFile::link(DocumentEngine::defaultProgramFolder() + QStringLiteral("/services.rdb"),
                            program + QStringLiteral("/services.rdb")));
        QCOMPARE(openingFails(frame, m_style), first);
        QVERIFY(!DocumentEngine::instance().isStarted());
    }

    // Neither the profile nor the temporary folder can be written: a message, not the
    // end of the process.
    void profileNowhereToWriteIsRefused()
    {
        const QString blocked = m_dir.filePath(QStringLiteral("a-file"));
        QVERIFY(writeFile(blocked, "not a folder"));
        DocumentEngine::instance().configure(DocumentEngine::defaultProgramFolder(), blocked);
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(blocked + QStringLiteral("/tmp")));
        TFramerControl frame;
        const QString message = openingFails(frame, m_style);
        qputenv("TMPDIR", savedTemp);
        QVERIFY2(message.startsWith(QStringLiteral("无法启动文档引擎：它的配置文件夹")), qPrintable(message));
        QVERIFY2(message.contains(blocked), qPrintable(message));
        QVERIFY(!DocumentEngine::instance().isStarted());
    }

    // A file where the profile folder, or its user folder, goes: the engine runs on a
    // fresh profile of this process in the temporary folder, and the process does not
    // end with LibreOffice's exit code 77. Each case starts an engine, so each runs in a
    // process of its own: this program again, with only that case.
    void unwritableProfileFallsBackToTemporary_data()
    {
        QTest::addColumn<QString>("inTheWay");
        QTest::newRow("profile") << QStringLiteral("profile-file");
        QTest::newRow("user folder") << QStringLiteral("profile-user/user");
    }

    void unwritableProfileFallsBackToTemporary()
    {
        QFETCH(QString, inTheWay);
        if (!qEnvironmentVariableIsSet(childVariable)) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("unwritableProfileFallsBackToTemporary:") +
                         QString::fromUtf8(QTest::currentDataTag())});
            QVERIFY(child.waitForFinished(240000));
            const QByteArray output = child.readAll();
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), output.constData());
            return;
        }
        const QString file = m_dir.filePath(inTheWay);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(writeFile(file, "in the way"));
        const QString profile = m_dir.filePath(inTheWay.section(u'/', 0, 0));
        DocumentEngine& engine = DocumentEngine::instance();
        engine.configure(DocumentEngine::defaultProgramFolder(), profile);
        TFramerControl frame;
        frame.show();
        frame.OpenDocument(m_style);
        QVERIFY(engine.isStarted());
        QVERIFY(frame.document()->text().contains(QStringLiteral("施工技术交底记录")));
        QVERIFY(engine.profileFolder() != profile);
        QVERIFY2(engine.profileFolder().startsWith(QDir::tempPath() + u'/'),
                 qPrintable(engine.profileFolder()));
        QVERIFY(QFileInfo(engine.profileFolder() + QStringLiteral("/user")).isDir());
        // Once started, the engine keeps its profile.
        engine.configure({}, m_profile);
        QVERIFY(engine.profileFolder() != m_profile);
    }

private:
    QTemporaryDir m_dir;
    QString m_style;
    QString m_profile;
};

QTEST_MAIN(TestEngineStart)
#include "tst_enginestart.moc"
