/*
 * Tests a team library on a PostgreSQL server, using a fresh team database from LibraryBackend and
 * the library file of a temporary program folder. LibraryTransfer::upload copies the file's
 * Material and Template rows to the server as the owner, reporting progress to a callback whose
 * false return stops it; download writes the server's rows into a local file. The tests check that
 * both directions keep every row and that a stopped or failed transfer leaves things as they were.
 * They also cover refused connections, TLS modes, and how RowVersion settles edits made through
 * two Recordsets at once. cleanup closes m_owner and m_file before the folder goes.
 */
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/LibrarySchema.h"
#include "data/LibraryTransfer.h"
#include "data/RecordConflict.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"
#include "support/TempProgramFolder.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// name -> (Pid, Tid, document) of every row of a table.
QMap<qint64, QVariantList> rows(Connection& connection, const SqlStatement& statement)
{
    Recordset records(connection);
    records.open(statement);
    // Keyed by ID; each value holds Name, Pid as qint64, Tid as int and OLE as bytes. Two maps
    // compare equal only when the same IDs carry equal values in all four fields.
    QMap<qint64, QVariantList> all;
    for (int row = 0; row < records.recordCount(); ++row)
        all.insert(records.valueAt(row, QStringLiteral("ID")).toLongLong(),
                   {records.valueAt(row, QStringLiteral("Name")),
                    records.valueAt(row, QStringLiteral("Pid")).toLongLong(),
                    records.valueAt(row, QStringLiteral("Tid")).toInt(),
                    records.valueAt(row, QStringLiteral("OLE")).toByteArray()});
    return all;
}

// Returns the first row whose Name equals name, or -1 when none does.
int rowOf(const Recordset& records, const QString& name)
{
    for (int row = 0; row < records.recordCount(); ++row) {
        if (records.valueAt(row, QStringLiteral("Name")).toString() == name)
            return row;
    }
    return -1;
}

} // namespace

// A team library on a PostgreSQL server: getting the library there and back, and
// several people at once.
class TestLibraryServer : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a new program folder, the file connection pointed at its library
    // database, a new team database, and the owner's connection to it.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_file.setDatabasePath(m_folder->paths().libraryDatabase());
        m_team = LibraryBackend::newTeamDatabase();
        m_owner.setServer(m_team.owner, m_team.password);
    }

    // Both connections are closed before the folder that holds the library file is removed.
    void cleanup()
    {
        m_owner.close();
        m_file.close();
        m_folder.reset();
    }

    void uploadAndDownloadKeepEveryRow()
    {
        int calls = 0;
        int total = 0;
        // The callback lets the upload go on only while done is above zero. Since this upload must
        // succeed, each call reports at least one finished row; calls counts the calls and total
        // keeps the last "all".
        LibraryTransfer::upload(m_file, m_owner, [&](int done, int all) {
            ++calls;
            total = all;
            return done > 0;
        });
        const auto materials = rows(m_file, Statements::materialAll());
        const auto styles = rows(m_file, Statements::templateAll());
        // One callback per Material and Template row, and the last "all" equals that count.
        QCOMPARE(calls, materials.size() + styles.size());
        QCOMPARE(total, calls);
        // The server holds exactly the file's rows, IDs included.
        QCOMPARE(rows(m_owner, Statements::materialAll()), materials);
        QCOMPARE(rows(m_owner, Statements::templateAll()), styles);

        // New rows are numbered after the uploaded ones.
        Recordset records(m_owner);
        records.open(Statements::materialAll());
        records.append();
        records.setValue(QStringLiteral("Name"), QStringLiteral("新素材"));
        records.post();
        // A row posted on the server after the upload gets an ID above materials.lastKey(), the
        // highest uploaded ID.
        QVERIFY(records.value(QStringLiteral("ID")).toLongLong() > materials.lastKey());

        const QString copy = m_folder->filePath(QStringLiteral("offline.qdf"));
        // No callback is passed, so the download runs to the end.
        LibraryTransfer::download(m_owner, copy, {});
        Connection offline(copy);
        auto expected = materials;
        // The offline copy must hold the new row with Pid 0, Tid 0 and empty OLE beside the
        // uploaded rows.
        expected.insert(records.value(QStringLiteral("ID")).toLongLong(),
                        {QStringLiteral("新素材"), qint64(0), 0, QByteArray()});
        QCOMPARE(rows(offline, Statements::materialAll()), expected);
        QCOMPARE(rows(offline, Statements::templateAll()), styles);
        // No leftover copy + ".part" file may remain after a finished download.
        QVERIFY(!QFile::exists(copy + QStringLiteral(".part")));
    }

    // A failed or cancelled upload leaves the server as it was; a library that holds
    // rows is never added to.
    void uploadIsAllOrNothing()
    {
        // The callback returns false at done 5, so the upload stops. It must throw, and afterwards
        // LibrarySchema::isPresent finds no library on the server.
        QVERIFY_THROWS_EXCEPTION(
            AppError, LibraryTransfer::upload(m_file, m_owner, [](int done, int) { return done < 5; }));
        QVERIFY(!LibrarySchema::isPresent(m_owner.database()));
        // A full upload then succeeds, and a second one is refused with the expected message. The
        // row count afterwards shows nothing was added by the refused attempt.
        LibraryTransfer::upload(m_file, m_owner, {});
        try {
            LibraryTransfer::upload(m_file, m_owner, {});
            QFAIL("a second upload was accepted");
        } catch (const AppError& error) {
            QVERIFY(error.message().startsWith(QStringLiteral("服务器上的素材库不是空的")));
        }
        QCOMPARE(rows(m_owner, Statements::materialAll()).size(),
                 rows(m_file, Statements::materialAll()).size());
    }

    void downloadFailureKeepsTheOldFile()
    {
        LibraryTransfer::upload(m_file, m_owner, {});
        const QString target = m_folder->filePath(QStringLiteral("kept.qdf"));
        // The target starts as a copy of the local library, and its bytes are kept for comparison.
        QFile::copy(m_folder->paths().libraryDatabase(), target);
        const QByteArray before = [&] {
            QFile f(target);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // The download is stopped at done 3. The old file must still hold the same bytes, and no
        // ".part" file may be left.
        QVERIFY_THROWS_EXCEPTION(
            AppError, LibraryTransfer::download(m_owner, target, [](int done, int) { return done < 3; }));
        QFile after(target);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    }

    void connectionsUseTlsWhenAsked()
    {
        // pg_stat_ssl reports whether this session's backend uses TLS: true under "require", false
        // under "disable".
        for (const QString& mode : {QStringLiteral("require"), QStringLiteral("disable")}) {
            ServerAddress address = m_team.member;
            address.sslMode = mode;
            Connection connection;
            connection.setServer(address, m_team.password);
            QSqlQuery query(connection.database());
            QVERIFY(query.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toBool(), mode == QLatin1String("require"));
        }
        // verify-full needs a certificate the machine trusts: the test's own is not.
        ServerAddress strict = m_team.member;
        strict.sslMode = QStringLiteral("verify-full");
        Connection refused;
        refused.setServer(strict, m_team.password);
        // The refusal surfaces when database() is first asked for, as an AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, refused.database());
    }

    // Why a connection was refused, in the user's words.
    void refusedConnectionsSayWhy_data()
    {
        // "change" names what is spoiled in a member's working address or password; "reason" is
        // the text the error must carry.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "password"
                                        << "：用户名或密码错误。";
        QTest::newRow("no such database") << "database"
                                          << "：服务器上没有这个数据库或用户。";
        QTest::newRow("nobody listening") << "port"
                                          << "：服务器没有响应（地址或端口不对，或者服务器没有运行）。";
        QTest::newRow("bad ssl mode") << "ssl"
                                      << "素材库服务器的加密方式“require;host=elsewhere”无效。";
    }

    void refusedConnectionsSayWhy()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        ServerAddress address = m_team.member;
        QString password = m_team.password;
        if (change == QLatin1String("password"))
            password = QStringLiteral("wrong");
        else if (change == QLatin1String("database"))
            address.database = QStringLiteral("nowhere");
        else if (change == QLatin1String("port"))
            address.port = address.port == 65535 ? 1 : address.port + 1;
        else
            address.sslMode = QStringLiteral("require;host=elsewhere");
        Connection connection;
        connection.setServer(address, password);
        try {
            connection.database();
            QFAIL("connected");
        } catch (const AppError& error) {
            // For a bad mode the whole message is the reason. For the others the reason is
            // appended to a prefix carrying address.display().
            const QString expected =
                change == QLatin1String("ssl")
                    ? reason
                    : QStringLiteral("无法连接素材库服务器 %1%2").arg(address.display(), reason);
            QCOMPARE(error.message(), expected);
        }
    }

    // Two people on one library: ticks stay with each, a change made on an older
    // version of a row is refused, a row deleted meanwhile is reported.
    void twoPeopleAtOnce()
    {
        LibraryTransfer::upload(m_file, m_owner, {});
        QSqlQuery grant(m_owner.database());
        // The member gets rights on both tables, so the second connection can read and change
        // rows.
        QVERIFY(grant.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON Material, Template TO %1")
                               .arg(m_team.member.user)));
        Connection otherConnection;
        otherConnection.setServer(m_team.member, m_team.password);
        Recordset mine(m_owner);
        Recordset theirs(otherConnection);
        mine.open(Statements::materialAll());
        theirs.open(Statements::materialAll());
        const int row = rowOf(mine, QStringLiteral("模板拆除技术交底"));
        QVERIFY(row >= 0);
        // Both recordsets read the same rows in the same order, so one index names the same
        // material on either side.
        QCOMPARE(rowOf(theirs, QStringLiteral("模板拆除技术交底")), row);

        // Ticks: mine stay mine, on an older version too.
        mine.moveTo(row);
        mine.edit();
        mine.setValue(QStringLiteral("IsSel"), true);
        mine.post();
        theirs.moveTo(row);
        theirs.edit();
        theirs.setValue(QStringLiteral("Name"), QStringLiteral("模板拆除"));
        theirs.post();
        // The tick posted before their rename stays in mine, while a fresh read through the other
        // connection shows no tick for them.
        QVERIFY(mine.value(QStringLiteral("IsSel")).toBool());
        Recordset fresh(otherConnection);
        fresh.open(Statements::materialAll());
        QVERIFY(!fresh.valueAt(row, QStringLiteral("IsSel")).toBool());
        // Removing the tick is accepted even though mine was read before their rename.
        mine.edit();
        mine.setValue(QStringLiteral("IsSel"), false);
        mine.post();

        // My rename was made on the version before theirs.
        mine.edit();
        mine.setValue(QStringLiteral("Name"), QStringLiteral("拆模"));
        // A shared field changed on the older version must be refused with a Changed conflict, and
        // the stored name stays theirs.
        try {
            mine.post();
            QFAIL("an edit of an older version was stored");
        } catch (const RecordConflict& conflict) {
            QVERIFY(conflict.kind() == RecordConflict::Kind::Changed);
        }
        fresh.open(Statements::materialAll());
        QCOMPARE(fresh.valueAt(row, QStringLiteral("Name")).toString(), QStringLiteral("模板拆除"));
        // Told, I overwrite theirs.
        mine.takeStoredVersion();
        mine.post();
        fresh.open(Statements::materialAll());
        QCOMPARE(fresh.valueAt(row, QStringLiteral("Name")).toString(), QStringLiteral("拆模"));

        // They delete it; my next change and my delete are told so.
        theirs.open(Statements::materialAll());
        theirs.moveTo(row);
        // They delete the row. My next edit must fail with a Removed conflict, and after cancel()
        // my delete must throw too.
        theirs.remove();
        mine.edit();
        mine.setValue(QStringLiteral("OLE"), QByteArray("x"));
        try {
            mine.post();
            QFAIL("an edit of a deleted row was stored");
        } catch (const RecordConflict& conflict) {
            QVERIFY(conflict.kind() == RecordConflict::Kind::Removed);
        }
        mine.cancel();
        QVERIFY_THROWS_EXCEPTION(RecordConflict, mine.remove());
    }

    // Every change to a shared field sets RowVersion to the stored version plus one:
    // one that does not name it is refused like one made on an older version.
    void rowVersionsEnforced()
    {
        LibraryTransfer::upload(m_file, m_owner, {});
        Recordset records(m_owner);
        records.open(Statements::materialAll());
        const QVariant id = records.valueAt(0, QStringLiteral("ID"));
        const qint64 read = records.valueAt(0, QStringLiteral("RowVersion")).toLongLong();
        // Runs a prepared statement on the owner's connection. It returns an empty string on
        // success, otherwise the driver's native error code.
        auto update = [&](const QString& text, const QVariantList& values) {
            QSqlQuery query(m_owner.database());
            prepareStatement(query, {text, values});
            if (query.exec())
                return QString();
            return query.lastError().nativeErrorCode();
        };
        const QString refused = LibrarySchema::rowChangedState();
        // Worked case: if the stored RowVersion read is 7, an update naming no version is refused,
        // and one naming 9 (read + 2) is refused as well.
        QCOMPARE(
            update(QStringLiteral("UPDATE Material SET Name=? WHERE ID=?"), {QStringLiteral("盲改"), id}),
            refused);
        QCOMPARE(update(QStringLiteral("UPDATE Material SET Name=?, RowVersion=? WHERE ID=?"),
                        {QStringLiteral("跳号"), read + 2, id}),
                 refused);
        // A tick changes nothing shared and names no version.
        QCOMPARE(update(QStringLiteral("UPDATE Material SET IsSel=true WHERE ID=?"), {id}), QString());

        records.moveTo(0);
        records.edit();
        records.setValue(QStringLiteral("Name"), QStringLiteral("按规矩改"));
        // The program's own edit sets RowVersion to read + 1, that is 8 in the example above.
        records.post();
        QCOMPARE(records.value(QStringLiteral("RowVersion")).toLongLong(), read + 1);
        // Made on the version before the program's change.
        QCOMPARE(update(QStringLiteral("UPDATE Material SET Name=?, RowVersion=? WHERE ID=?"),
                        {QStringLiteral("过时"), read + 1, id}),
                 refused);
        Recordset fresh(m_owner);
        fresh.open(Statements::materialAll());
        // Neither refused update left a trace: the name and version are those of the program's
        // edit.
        QCOMPARE(fresh.valueAt(0, QStringLiteral("Name")).toString(), QStringLiteral("按规矩改"));
        QCOMPARE(fresh.valueAt(0, QStringLiteral("RowVersion")).toLongLong(), read + 1);
    }

    // A library made under the older rule (a change that names no version passes) is
    // brought up to date when its owner connects.
    void olderGuardIsReplacedByTheOwner()
    {
        LibraryTransfer::upload(m_file, m_owner, {});
        QSqlQuery query(m_owner.database());
        // Replaces the row-version trigger function with one that only counts up, so an update
        // naming no version passes again.
        QVERIFY(query.exec(QStringLiteral(
            "CREATE OR REPLACE FUNCTION library_row_version() RETURNS trigger LANGUAGE plpgsql AS $$\n"
            "BEGIN\n  NEW.RowVersion := OLD.RowVersion + 1;\n  RETURN NEW;\nEND $$")));
        QVERIFY(query.exec(
            QStringLiteral("UPDATE Material SET Name='盲改' WHERE ID=(SELECT min(ID) FROM Material)")));
        // The query is released before the connection is closed.
        query = QSqlQuery();
        m_owner.close();
        // Reconnecting as the owner must bring the stricter rule back, so the same blind update is
        // now refused with the row-changed code.
        QSqlQuery again(m_owner.database());
        QVERIFY(!again.exec(
            QStringLiteral("UPDATE Material SET Name='再盲改' WHERE ID=(SELECT min(ID) FROM Material)")));
        QCOMPARE(again.lastError().nativeErrorCode(), LibrarySchema::rowChangedState());
    }

    // The server stops in the middle of an upload: one sentence says what did not
    // happen, the driver's words are only in the details, the server keeps nothing.
    void serverStoppedDuringUpload()
    {
        PostgresServer& server = LibraryBackend::server();
        // Opened before the upload so that stopping the server cuts a live connection.
        m_owner.database();
        bool stopped = false;
        try {
            LibraryTransfer::upload(m_file, m_owner, [&](int done, int) {
                // The server is stopped from inside the callback at done 3, in the middle of the
                // upload.
                if (done == 3)
                    stopped = server.stop();
                return true;
            });
            QFAIL("the upload went on without its server");
        } catch (const AppError& error) {
            QVERIFY(stopped);
            QCOMPARE(error.message(),
                     QStringLiteral("与素材库服务器的连接已断开，上传没有完成，服务器上的素材库保持原样。"
                                    "请检查网络和服务器后重新上传。"));
            // The message must be the fixed sentence alone, with cause ConnectionLost; the
            // driver's text goes only into detail().
            QVERIFY(error.cause() == Refusal::Cause::ConnectionLost);
            QVERIFY2(!error.detail().isEmpty(), "the driver's text is kept");
        }
        QVERIFY(server.start());
        // After the restart, close() makes the next database() connect anew; the server must hold
        // no library.
        m_owner.close();
        QVERIFY(!LibrarySchema::isPresent(m_owner.database()));
    }

    void serverStoppedMidSession()
    {
        LibraryTransfer::upload(m_file, m_owner, {});
        Recordset records(m_owner);
        records.open(Statements::materialAll());
        PostgresServer& server = LibraryBackend::server();
        QVERIFY(server.stop());
        // With the server down, reopening through the old connection fails, and after close() a
        // new connection fails too.
        QVERIFY_THROWS_EXCEPTION(AppError, records.open(Statements::materialAll()));
        m_owner.close();
        QVERIFY_THROWS_EXCEPTION(AppError, m_owner.database());
        QVERIFY(server.start());
        // Once the server runs again, closing lets the recordset reconnect and read rows.
        m_owner.close();
        records.open(Statements::materialAll());
        QVERIFY(records.recordCount() > 0);
    }

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    Connection m_file;
    Connection m_owner;
    LibraryBackend::Team m_team;
};

QTEST_GUILESS_MAIN(TestLibraryServer)
#include "tst_libraryserver.moc"
