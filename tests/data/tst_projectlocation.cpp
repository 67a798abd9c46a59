/*
 * Checks that ProjectLocation gives every spelling of one project a single key, shows the path or
 * address as the user gave it, and sets up a Connection that ProjectLocation::of turns back into
 * the same location. initTestCase builds the files that the file-key rows need: a subfolder, an
 * empty project file and a symbolic link to it. It also records the folder's canonical path, and
 * each expected file key is that path plus the file name. The server tests check the key's form
 * and that the login user stays out of a project's key. They also check that ofServerKey reads
 * back project keys and rejects every other string.
 */
#include "data/Connection.h"
#include "data/ProjectLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Every spelling of one project gives one key: locks, recovery copies, the journal and
// the search cache all meet on it.
class TestProjectLocation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without a valid temporary folder every later path would name nothing, so the run stops
        // here.
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("sub")));
        QFile file(m_folder.filePath(QStringLiteral("工程.JD")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(m_folder.filePath(QStringLiteral("工程.JD")),
                            m_folder.filePath(QStringLiteral("link.JD"))));
        // canonicalPath resolves any link in the temporary folder's own path, so expected keys
        // start with the same resolved prefix that the keys carry.
        m_real = QDir(m_folder.path()).canonicalPath();
    }

    void fileKey_data()
    {
        QTest::addColumn<QString>("spelled");
        QTest::addColumn<QString>("key");
        QTest::newRow("as is") << QStringLiteral("工程.JD") << QStringLiteral("工程.JD");
        // "sub/.." goes into the subfolder and back out again, so this row names the same file as
        // the first one.
        QTest::newRow("through a folder and back")
            << QStringLiteral("sub/../工程.JD") << QStringLiteral("工程.JD");
        QTest::newRow("through a link") << QStringLiteral("link.JD") << QStringLiteral("工程.JD");
        // A file not made yet keeps the key it will have once it is made.
        QTest::newRow("not made yet") << QStringLiteral("sub/../新.JD") << QStringLiteral("新.JD");
    }

    void fileKey()
    {
        QFETCH(QString, spelled);
        QFETCH(QString, key);
        const ProjectLocation location = ProjectLocation::ofFile(m_folder.filePath(spelled));
        // Example: for "sub/../工程.JD" the expected key is the canonical folder, then "/", then
        // "工程.JD", with "sub/.." gone.
        QCOMPARE(location.key(), m_real + QLatin1Char('/') + key);
        QCOMPARE(location.display(), m_folder.filePath(spelled)); // shown as the user gave it
        QVERIFY(!location.isServer());
    }

    void serverKeyAndConnection()
    {
        const ServerAddress address{QStringLiteral("db.example"), 5433, QStringLiteral("lib"),
                                    QStringLiteral("li")};
        const ProjectLocation location = ProjectLocation::ofServer(address);
        // A bare server key holds scheme, user, host, port and database, and no project part.
        QCOMPARE(location.key(), QStringLiteral("postgresql://li@db.example:5433/lib"));
        QCOMPARE(location.display(), QStringLiteral("li@db.example:5433/lib"));
        Connection connection;
        // configure sets the connection up for this server with the password given; of must
        // rebuild a location that compares equal.
        location.configure(connection, QStringLiteral("secret"));
        QVERIFY(connection.isServer());
        QCOMPARE(ProjectLocation::of(connection), location);
    }

    // A project on a server is known by server, database and ID, whoever logs in.
    void serverProjectKey()
    {
        ServerAddress address{QStringLiteral("db.example"), 5433, QStringLiteral("lib"),
                              QStringLiteral("li")};
        const ProjectLocation project = ProjectLocation::ofServer(address, 42, QStringLiteral("一号楼"));
        // The user "li" is left out of the project key but kept in the display string.
        QCOMPARE(project.key(), QStringLiteral("postgresql://db.example:5433/lib/project/42"));
        QCOMPARE(project.display(), QStringLiteral("一号楼（li@db.example:5433/lib）"));
        QVERIFY(project.isServerProject());
        QCOMPARE(project.projectId(), 42);
        // Only the user changes here: the key must stay the same, while another ID or no ID must
        // give another key.
        address.user = QStringLiteral("wang");
        QCOMPARE(ProjectLocation::ofServer(address, 42).key(), project.key());
        QVERIFY(ProjectLocation::ofServer(address, 43).key() != project.key());
        QVERIFY(ProjectLocation::ofServer(address).key() != project.key());
        QVERIFY(!ProjectLocation::ofServer(address).isServerProject());

        // Read back from the key (recent files keep it), logged in as the library is.
        ServerAddress login;
        // The login supplies the user and sslMode, which the key does not carry.
        login.user = QStringLiteral("zhao");
        login.sslMode = QStringLiteral("require");
        const ProjectLocation again = ProjectLocation::ofServerKey(project.key(), login);
        QCOMPARE(again.key(), project.key());
        // Host, port and database come from the key; user and sslMode come from the login.
        QCOMPARE(again.server().user, QStringLiteral("zhao"));
        QCOMPARE(again.server().sslMode, QStringLiteral("require"));
        // Rejected in turn: a plain path that ends like a project key, a server key with no
        // project part, and a project ID that is not a number.
        for (const QString& other :
             {QStringLiteral("/home/a/project/42"), QStringLiteral("postgresql://li@db.example:5433/lib"),
              QStringLiteral("postgresql://db.example:5433/lib/project/x")})
            QVERIFY(ProjectLocation::ofServerKey(other, login).isEmpty());
    }

    void fileConnection()
    {
        const ProjectLocation location =
            ProjectLocation::ofFile(m_folder.filePath(QStringLiteral("link.JD")));
        Connection connection;
        location.configure(connection);
        // For a file location, configure points the connection at filePath(), and of reads the
        // same key back.
        QCOMPARE(connection.databasePath(), location.filePath());
        QCOMPARE(ProjectLocation::of(connection).key(), location.key());
        // A default-made location is empty and has an empty key.
        QVERIFY(ProjectLocation().isEmpty());
        QVERIFY(ProjectLocation().key().isEmpty());
    }

private:
    // QTemporaryDir removes the folder, the file and the link when the test object is destroyed.
    QTemporaryDir m_folder;
    QString m_real;
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestProjectLocation)
#include "tst_projectlocation.moc"
