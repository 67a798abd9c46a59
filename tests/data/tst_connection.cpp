/*
 * Tests a Connection switched to read-only on a project file from a temporary program folder. In
 * read-only mode it still reads, refuses writes with AppError, leaves the file's bytes untouched
 * and leaves no "-journal" file, and it writes again once read-only is cleared. Opening a missing
 * or non-database file read-only throws and creates nothing. A project seen through a read-only
 * mount can still be read. init gives each test function a fresh folder and project, and cleanup
 * removes them.
 */
#include "common/AppError.h"
#include "data/Connection.h"
#include "support/Files.h"
#include "support/ReadOnlyMount.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {

// Returns -1 when the query fails or yields no row, so a caller can tell a failed read from an
// empty table, which gives 0.
int indexRows(Connection& connection)
{
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM JdIndex")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

// A read-only connection on real project files.
class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_project = m_folder->newProject();
    }

    void cleanup() { m_folder.reset(); }

    void readOnlyReadsAndNeverWrites()
    {
        // The bytes are taken before the connection exists, so the later comparison covers
        // everything the connection did, including opening and closing.
        const QByteArray before = readFile(m_project);
        Connection connection(m_project);
        connection.setReadOnly(true);
        QVERIFY(connection.isReadOnly());
        const int rows = indexRows(connection);
        QVERIFY(rows >= 0);
        // Both a plain DELETE and an INSERT with a bound value must throw; the unchanged count
        // afterwards shows neither took partial effect.
        QVERIFY_THROWS_EXCEPTION(AppError, connection.execute({QStringLiteral("DELETE FROM JdIndex"), {}}));
        QVERIFY_THROWS_EXCEPTION(
            AppError, connection.execute({QStringLiteral("INSERT INTO JdIndex (Name) VALUES (?)"), {"x"}}));
        QCOMPARE(indexRows(connection), rows);
        // Closed before the byte comparison so the file is compared after the connection has let
        // go of it.
        connection.close();
        QCOMPARE(readFile(m_project), before);
        // A "-journal" file beside the project would show that SQLite had started a
        // rollback-journal write.
        QVERIFY(!QFile::exists(m_project + QStringLiteral("-journal")));

        // Back to read-write: the same object writes again.
        connection.setReadOnly(false);
        // Used after close() with no explicit reopen; the insert must land and raise the count by
        // exactly one.
        connection.execute({QStringLiteral("INSERT INTO JdIndex (Name) VALUES (?)"), {"x"}});
        QCOMPARE(indexRows(connection), rows + 1);
    }

    void readOnlyRefusesWhatIsNotAProject_data()
    {
        // A null QByteArray means "no file"; an empty but non-null array would still be written as
        // a file.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("not a database at all, just some words in a file\n");
    }

    void readOnlyRefusesWhatIsNotAProject()
    {
        QFETCH(QByteArray, content);
        const QString path = m_folder->filePath(QStringLiteral("bad.KXF"));
        // Only non-null content is written, so the "missing" row opens a path that does not exist.
        if (!content.isNull())
            QVERIFY(writeFile(path, content));
        Connection connection(path);
        connection.setReadOnly(true);
        // The failure shows up when database() is asked for, and the connection must be left
        // closed afterwards.
        QVERIFY_THROWS_EXCEPTION(AppError, connection.database());
        QVERIFY(!connection.isOpen());
        // The file exists afterwards exactly when the row wrote one, so a read-only open must not
        // create a missing file.
        QCOMPARE(QFile::exists(path), !content.isNull());
    }

    void readOnlyOpensOnAReadOnlyFolder()
    {
        const QString shown = m_folder->filePath(QStringLiteral("shown"));
        QVERIFY(QDir().mkpath(shown));
        // The project's folder is mounted read-only at "shown". Where the process has no right to
        // mount, the test is skipped instead of failed.
        ReadOnlyMount mount(QFileInfo(m_project).absolutePath(), shown);
        if (!mount.isValid())
            QSKIP("this process may not mount a folder read-only");
        Connection connection(QDir(shown).filePath(QFileInfo(m_project).fileName()));
        connection.setReadOnly(true);
        QVERIFY(indexRows(connection) >= 0);
        QVERIFY_THROWS_EXCEPTION(AppError, connection.execute({QStringLiteral("DELETE FROM JdIndex"), {}}));
    }

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    QString m_project;
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
