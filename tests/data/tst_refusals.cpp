/*
 * Tests how refusals from the file system, SQLite and a database server become a Refusal::Cause
 * and the sentence the user reads. A table of errno values, SQLite result codes and server
 * SQLSTATE/text pairs is checked through Refusal's from* functions and through causeOf on a
 * QSqlError. The sentence of every cause is checked for plain wording. The other tests cause the
 * failure for real with a read-only mount, a small file system filled to the brim and malformed
 * project files. They check that the AppError or FileError carries the expected cause, sentence
 * and driver details, and that files and stored rows are as before. Tests that cannot make their
 * mount skip instead of failing.
 */
#include "common/AppError.h"
#include "common/Refusal.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/ProjectFile.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/ReadOnlyMount.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <cerrno>

using Refusal::Cause;

// Registers Cause so it can be a QTest data column.
Q_DECLARE_METATYPE(Refusal::Cause)

namespace {

// Where a cause comes from, for the table of causes.
enum class Source { Errno, Sqlite, Server };

} // namespace

Q_DECLARE_METATYPE(Source)

// What the user reads when a file, a database or a server refuses: one sentence per
// cause, the driver's words only in the details, nothing lost. Causes are made for real
// where a test can make them (a read-only mount, a full file system, files that are no
// project).
class TestRefusals : public QObject {
    Q_OBJECT

private slots:
    // The code column holds an errno number, an SQLite result code or a SQLSTATE, as text; the
    // text column is used only for servers.
    void causes_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Cause>("cause");
        const auto errnoRow = [](const char* name, int error, Cause cause) {
            QTest::newRow(name) << Source::Errno << QString::number(error) << QString() << cause;
        };
        errnoRow("EROFS", EROFS, Cause::ReadOnly);
        errnoRow("EACCES", EACCES, Cause::NoAccess);
        errnoRow("ENOSPC", ENOSPC, Cause::DiskFull);
        errnoRow("EDQUOT", EDQUOT, Cause::DiskFull);
        errnoRow("EISDIR", EISDIR, Cause::FolderInPlace);
        errnoRow("ENOENT", ENOENT, Cause::Missing);
        // An errno with no cause of its own maps to Unknown.
        errnoRow("EINVAL", EINVAL, Cause::Unknown);
        const auto sqliteRow = [](const char* name, int code, Cause cause) {
            QTest::newRow(name) << Source::Sqlite << QString::number(code) << QString() << cause;
        };
        sqliteRow("SQLITE_BUSY", 5, Cause::Busy);
        sqliteRow("SQLITE_LOCKED", 6, Cause::Busy);
        sqliteRow("SQLITE_READONLY", 8, Cause::ReadOnly);
        // An extended result code: 4 << 8 is 1024, so the value is 1032, and it must map like its
        // primary code 8.
        sqliteRow("SQLITE_READONLY_DBMOVED", 8 | (4 << 8), Cause::ReadOnly);
        sqliteRow("SQLITE_IOERR", 10, Cause::Unknown);
        sqliteRow("SQLITE_CORRUPT", 11, Cause::Damaged);
        sqliteRow("SQLITE_FULL", 13, Cause::DiskFull);
        sqliteRow("SQLITE_CANTOPEN", 14, Cause::Missing);
        sqliteRow("SQLITE_NOTADB", 26, Cause::Damaged);
        sqliteRow("SQLITE_CONSTRAINT", 19, Cause::Unknown);
        const auto serverRow = [](const char* name, const char* state, const char* text, Cause cause) {
            QTest::newRow(name) << Source::Server << QString::fromLatin1(state) << QString::fromLatin1(text)
                                << cause;
        };
        serverRow("connection failure", "08006", "", Cause::ConnectionLost);
        serverRow("admin shutdown", "57P01", "terminating connection due to administrator command",
                  Cause::ConnectionLost);
        // No SQLSTATE at all: the cause is found in the text alone, even when the text has several
        // lines.
        serverRow("no connection", "", "no connection to the server\nQPSQL: Unable to prepare statement",
                  Cause::ConnectionLost);
        serverRow("closed", "", "server closed the connection unexpectedly", Cause::ConnectionLost);
        serverRow("wrong password", "28P01", "password authentication failed for user \"zhang\"",
                  Cause::WrongPassword);
        // A constraint violation is not a refusal the user can act on, so it stays Unknown.
        serverRow("unique violation", "23505", "duplicate key value violates unique constraint",
                  Cause::Unknown);
    }

    void causes()
    {
        QFETCH(Source, source);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(Cause, cause);
        switch (source) {
        case Source::Errno: QCOMPARE(Refusal::fromErrno(code.toInt()), cause); break;
        case Source::Sqlite:
            QCOMPARE(Refusal::fromSqlite(code.toInt()), cause);
            // As Qt's driver hands it over.
            QCOMPARE(causeOf(QSqlError(QStringLiteral("driver"), QStringLiteral("database"),
                                       QSqlError::StatementError, code)),
                     cause);
            break;
        case Source::Server:
            QCOMPARE(Refusal::fromServer(code, text, false), cause);
            // For a server, the error text and SQLSTATE travel as the QSqlError's driver text and
            // code.
            QCOMPARE(causeOf(QSqlError(text, QString(), QSqlError::StatementError, code)), cause);
            break;
        }
    }

    // Each sentence is plain Chinese: no driver words, and it names the file it is about.
    void sentencesArePlain()
    {
        const QString file = QStringLiteral("/工程/测试.KXF");
        // Walks the causes by integer value from ReadOnly through WrongPassword; a cause outside
        // that range is not checked here.
        for (int c = int(Cause::ReadOnly); c <= int(Cause::WrongPassword); ++c) {
            const Cause cause = Cause(c);
            const QString without = Refusal::sentence(cause);
            QVERIFY2(!without.isEmpty(), qPrintable(QString::number(c)));
            // Three or more Latin letters in a row count as driver words; only the sentence
            // without a file is checked, because the path has "KXF" in it.
            QVERIFY2(!without.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                     qPrintable(without));
            // An empty pair of quotes would be a file name left out of the sentence.
            QVERIFY2(!without.contains(QStringLiteral("“”")), qPrintable(without));
            QVERIFY2(without.endsWith(u'。'), qPrintable(without));
            const QString with = Refusal::sentence(cause, file);
            // A sentence that uses the file must carry the whole path.
            if (with != without)
                QVERIFY2(with.contains(file), qPrintable(with));
        }
        // Unknown has no sentence, even when a file is given.
        QVERIFY(Refusal::sentence(Cause::Unknown, file).isEmpty());
    }

    // A project file on a read-only disk: the change is refused in one sentence, the
    // driver's words are the details, the file is as it was.
    void readOnlyProjectFile()
    {
        TempProgramFolder folder;
        const QString source = folder.newProject(QStringLiteral("source.KXF"));
        const QString shown = folder.filePath(QStringLiteral("shown.KXF"));
        QVERIFY(writeFile(shown, {}));
        // The empty shown file is the mount point; the set opened on it below finds project rows,
        // so it is read through the mount.
        const ReadOnlyMount mount(source, shown);
        if (!mount.isValid())
            QSKIP("this process may not mount a file read-only");
        const QByteArray before = readFile(shown);
        Connection project(shown);
        Recordset entries(project);
        entries.open(Statements::projectInfoAll());
        QVERIFY(entries.recordCount() > 0);
        entries.edit();
        entries.setValue(QStringLiteral("Value"), QStringLiteral("改过"));
        try {
            entries.post();
            QFAIL("a read-only project file took a change");
        } catch (const AppError& error) {
            // The message is the ReadOnly sentence naming the file; the driver's "readonly" stays
            // in the details.
            QCOMPARE(error.message(), Refusal::sentence(Cause::ReadOnly, shown));
            QVERIFY2(error.detail().contains(QStringLiteral("readonly")), qPrintable(error.detail()));
            QVERIFY(error.cause() == Cause::ReadOnly);
        }
        // The connection is closed before the bytes are compared.
        project.close();
        QCOMPARE(readFile(shown), before);
    }

    // The disk of the project file fills up: said as a full disk, the stored rows stay.
    void fullDiskUnderTheProject()
    {
        TempProgramFolder folder;
        // A 512 KB file system; after fill, the 256 KB blob below cannot be stored.
        SmallFilesystem disk(512 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString path = disk.filePath(QStringLiteral("full.KXF"));
        QVERIFY(QFile::copy(folder.newProject(), path));
        QVERIFY(disk.fill());
        Connection project(path);
        Recordset index(project);
        index.open(Statements::indexAll());
        const int rows = index.recordCount();
        index.append();
        index.setValue(QStringLiteral("Name"), QStringLiteral("大交底"));
        index.setValue(QStringLiteral("OLE"), QByteArray(256 * 1024, 'x'));
        try {
            index.post();
            QFAIL("a full disk took a row");
        } catch (const AppError& error) {
            // The DiskFull sentence here names no file.
            QCOMPARE(error.message(), Refusal::sentence(Cause::DiskFull));
            QVERIFY2(!error.detail().isEmpty(), "the driver's words are kept");
        }
        // Drops the pending append; a fresh set then shows the same row count as before.
        index.cancel();
        Recordset again(project);
        again.open(Statements::indexAll());
        QCOMPARE(again.recordCount(), rows);
    }

    void fullDiskUnderAWrittenFile()
    {
        SmallFilesystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        QVERIFY(disk.fill());
        try {
            // An 8 KB file onto the full disk must fail as DiskFull.
            VerifiedFile::write(disk.filePath(QStringLiteral("a.docx")), QByteArray(8192, 'x'));
            QFAIL("a full disk took a file");
        } catch (const FileError& error) {
            QVERIFY(error.cause() == Cause::DiskFull);
        }
    }

    // Only a file with the project's tables passes; nothing is created on the way.
    void projectFileChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Cause>("cause");
        // Unknown in this table means no refusal is expected; the try block then checks that.
        QTest::newRow("project") << "project" << Cause::Unknown;
        QTest::newRow("missing") << "missing" << Cause::ProjectMissing;
        QTest::newRow("folder") << "folder" << Cause::FolderInPlace;
        QTest::newRow("empty") << "empty" << Cause::NotProject;
        QTest::newRow("text") << "text" << Cause::NotProject;
        QTest::newRow("truncated") << "truncated" << Cause::NotProject;
        QTest::newRow("other schema") << "other" << Cause::OtherVersion;
        QTest::newRow("column missing") << "column" << Cause::OtherVersion;
    }

    void projectFileChecks()
    {
        QFETCH(QString, kind);
        QFETCH(Cause, cause);
        TempProgramFolder folder;
        const QString path = folder.filePath(QStringLiteral("X.KXF"));
        makeFile(folder, kind, path);
        // The folder listing taken before the check, so any file the check creates shows up in the
        // compare below.
        const QStringList before =
            QDir(folder.filePath({})).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray bytes = readFile(path);
        try {
            ProjectFile::ensureOpenable(path);
            QCOMPARE(cause, Cause::Unknown);
        } catch (const AppError& error) {
            QCOMPARE(error.cause(), cause);
            QCOMPARE(error.message(), Refusal::sentence(cause, path));
        }
        QCOMPARE(QDir(folder.filePath({})).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(readFile(path), bytes);
    }

private:
    // Creates the kind of file each row names; "missing" matches no branch, so nothing is made.
    static void makeFile(const TempProgramFolder& folder, const QString& kind, const QString& path)
    {
        if (kind == QLatin1String("project")) {
            // The project is made under another name and copied, and the original is removed, so
            // only X.KXF is left in the folder.
            QVERIFY(QFile::copy(folder.newProject(QStringLiteral("made.KXF")), path));
            QVERIFY(QFile::remove(folder.filePath(QStringLiteral("made.KXF"))));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, {}));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(path, "工程名称=某某大厦\r\n"));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(QFile::copy(folder.newProject(QStringLiteral("made.KXF")), path));
            QVERIFY(QFile::remove(folder.filePath(QStringLiteral("made.KXF"))));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Keeps only the first 200 bytes of a real project file.
            QVERIFY(file.resize(200));
        } else if (kind == QLatin1String("other") || kind == QLatin1String("column")) {
            // An empty file for SQLite to fill: Connection never creates one.
            QVERIFY(writeFile(path, {}));
            Connection other(path);
            if (kind == QLatin1String("other")) {
                other.execute(
                    {QStringLiteral("CREATE TABLE Customers (ID INTEGER PRIMARY KEY, Name TEXT)"), {}});
            } else {
                // Has JdIndex without the Tid column the other tests use, plus GcInfo.
                other.execute({QStringLiteral("CREATE TABLE JdIndex (ID INTEGER PRIMARY KEY, Pid INTEGER, "
                                              "Name TEXT, OLE BLOB)"),
                               {}});
                other.execute({QStringLiteral("CREATE TABLE GcInfo (ID INTEGER PRIMARY KEY, Name TEXT, "
                                              "Sign TEXT, Value TEXT)"),
                               {}});
            }
        }
    }
};

QTEST_MAIN_WITH_MOUNTS(TestRefusals)
#include "tst_refusals.moc"
