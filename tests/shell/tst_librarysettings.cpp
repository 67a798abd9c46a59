/*
 * Tests how the program chooses its library: the [Library] section of Config.ini as
 * LibrarySettings reads and writes it, a PasswordKeyring with no session bus,
 * LibraryChoice::applyAtStart at start-up, and the test, upload, download, OK and keyboard paths
 * of LibrarySettingsDialog, run against PostgreSQL databases from LibraryBackend. Each test gets a
 * fresh TempProgramFolder in init(), and the global LibrarySource::current() is pointed at that
 * folder's library file, then reset in cleanup(). Tests queue answers on a ScriptedPrompter before
 * acting, then check the calls and "caption|text" messages it recorded. verifyAllAnswered confirms
 * that every queued answer was used.
 */
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/LibrarySchema.h"
#include "data/LibrarySource.h"
#include "data/LibraryTransfer.h"
#include "shell/LibraryChoice.h"
#include "shell/LibrarySettings.h"
#include "shell/LibrarySettingsDialog.h"
#include "shell/PasswordKeyring.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Counts the rows of a table through the connection's database. It returns -1 when the query fails
// or yields no row, for example when the table does not exist. The table name is pasted into the
// SQL, so callers pass only fixed names.
qint64 rowsIn(Connection& connection, const QString& table)
{
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// Replaces the whole file with the given bytes. If opening fails, QVERIFY records the failure and
// returns from this helper only; the calling test goes on.
void writeIni(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Returns an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Switches the dialog to the server choice and copies each address field and the password into its
// widget. The SSL mode is picked by item data, not by the shown text. If no item carries that
// data, findData gives -1 and the combo box is left with no selection.
void fill(LibrarySettingsDialog& dialog, const ServerAddress& address, const QString& password)
{
    dialog.serverChoice->setChecked(true);
    dialog.host->setText(address.host);
    dialog.port->setValue(address.port);
    dialog.database->setText(address.database);
    dialog.user->setText(address.user);
    dialog.password->setText(password);
    dialog.sslMode->setCurrentIndex(dialog.sslMode->findData(address.sslMode));
}

} // namespace

// Choosing the library: Config.ini's [Library], the keyring, the start of the program
// and the settings dialog, against a real PostgreSQL server of the test's own.
class TestLibrarySettings : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class, before any test, so the environment below holds for every
    // test.
    void initTestCase()
    {
        // No keyring service here, whatever the machine has: no session bus at all,
        // and nowhere a plain-text fallback could write unnoticed.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_home.filePath("no-bus").toLocal8Bit());
        // Config and home both point into m_home, so any file a keyring fallback might write lands
        // where keyringWithoutServiceFailsCleanly scans for the password.
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        // Gets the shared server before any test runs; startUpWithServerDown later stops and
        // restarts this same instance.
        LibraryBackend::server();
    }

    void init()
    {
        // A new folder per test, so a config file or library change made by one test never reaches
        // the next.
        m_folder = std::make_unique<TempProgramFolder>();
        LibrarySource::current().useFile(m_folder->paths().libraryDatabase());
    }

    void cleanup()
    {
        // Clears the global source before the folder is destroyed, so it never keeps a path into a
        // deleted folder.
        LibrarySource::current().useFile({});
        m_folder.reset();
    }

    // Each row gives ini text and the kind, host, port and SSL mode expected after reading. A
    // missing or invalid value falls back to File, an empty host, 5432 and "prefer".
    void settingsRead_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("sslMode");
        const int file = int(LibrarySettings::Kind::File);
        const int server = int(LibrarySettings::Kind::Server);
        // With no [Library] section at all, every field takes its default.
        QTest::newRow("no section") << QByteArray("[System]\nOfficeBar=1\n") << file << "" << 5432
                                    << "prefer";
        QTest::newRow("server")
            << QByteArray("[Library]\nKind=server\nHost=db.team\nPort=6543\nSslMode=verify-full\n") << server
            << "db.team" << 6543 << "verify-full";
        // Kind and SslMode are matched without regard to letter case, and the mode is read back in
        // lower case: "REQUIRE" becomes "require".
        QTest::newRow("letter case") << QByteArray("[Library]\nKind=Server\nSslMode=REQUIRE\n") << server
                                     << "" << 5432 << "require";
        // An unknown kind falls back to File, but the other keys are still read: Host stays "x".
        QTest::newRow("unknown kind")
            << QByteArray("[Library]\nKind=cloud\nHost=x\n") << file << "x" << 5432 << "prefer";
        // A port that is not a number, is above 65535 (70000), or is 0 gives the default 5432 in
        // each case.
        QTest::newRow("port not a number")
            << QByteArray("[Library]\nPort=abc\n") << file << "" << 5432 << "prefer";
        QTest::newRow("port too big")
            << QByteArray("[Library]\nPort=70000\n") << file << "" << 5432 << "prefer";
        QTest::newRow("port zero") << QByteArray("[Library]\nPort=0\n") << file << "" << 5432 << "prefer";
        // An SSL mode that is not in the known list becomes "prefer".
        QTest::newRow("unknown ssl mode")
            << QByteArray("[Library]\nSslMode=allow-all\n") << file << "" << 5432 << "prefer";
    }

    void settingsRead()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, sslMode);
        // The config file path comes from the per-test folder, so writeIni replaces only this
        // test's copy.
        const QString config = m_folder->paths().configFile();
        writeIni(config, ini);
        const LibrarySettings read = LibrarySettings::read(config);
        QCOMPARE(int(read.kind), kind);
        QCOMPARE(read.server.host, host);
        QCOMPARE(read.server.port, port);
        QCOMPARE(read.server.sslMode, sslMode);
    }

    // What is written reads back the same, other sections stay, and no password is
    // ever left in the file.
    void settingsRoundTrip()
    {
        const QString config = m_folder->paths().configFile();
        // Seeds a stale Password key, so the checks below show that write() removes it and does
        // not just leave it alone.
        writeIni(config, "[System]\nOfficeBar=0\n[Library]\nPassword=geheim\n");
        LibrarySettings written;
        written.kind = LibrarySettings::Kind::Server;
        written.server = {QStringLiteral("db.team"), 6000, QStringLiteral("素材"), QStringLiteral("zhang"),
                          QStringLiteral("require")};
        // Reading back must give an equal value, compared field by field by LibrarySettings'
        // operator==.
        written.write(config);
        QCOMPARE(LibrarySettings::read(config), written);
        // Switching to File keeps the server fields: the whole value, address included, must still
        // compare equal after the second write.
        written.kind = LibrarySettings::Kind::File;
        written.write(config);
        QCOMPARE(LibrarySettings::read(config), written);
        const QSettings ini(config, QSettings::IniFormat);
        // Writing [Library] must leave the [System] section as it was.
        QCOMPARE(ini.value(QStringLiteral("System/OfficeBar")).toString(), QStringLiteral("0"));
        // Both the value and the key name are checked, so neither a stale password nor an empty
        // Password= entry may remain.
        QVERIFY(!readAll(config).contains("geheim"));
        QVERIFY(!readAll(config).contains("Password"));
    }

    void settingsWriteFailureIsReported()
    {
        const QString config = m_folder->paths().configFile();
        QFile::remove(config);
        // A folder sitting at the file's path makes writing impossible. write() must throw
        // AppError rather than report nothing.
        QVERIFY(QDir().mkpath(config)); // a folder where the file goes
        QVERIFY_THROWS_EXCEPTION(AppError, LibrarySettings().write(config));
    }

    // Without a keyring service every call says so, and nothing is stored in plain
    // text anywhere; a written password is still kept for the rest of the run.
    void keyringWithoutServiceFailsCleanly()
    {
        // The key names user, host, port and database, so two servers or two users never share a
        // stored password.
        const ServerAddress address{QStringLiteral("db.team"), 5432, QStringLiteral("lib"),
                                    QStringLiteral("zhang"), QStringLiteral("prefer")};
        QCOMPARE(PasswordKeyring::keyFor(address), QStringLiteral("briefing-library/zhang@db.team:5432/lib"));
        PasswordKeyring keyring;
        QString password = QStringLiteral("untouched");
        // Read fails as Unavailable and leaves the out-parameter unchanged, so callers can tell
        // "no password" apart from an empty one.
        QCOMPARE(keyring.read(address, password), PasswordKeyring::Result::Unavailable);
        QCOMPARE(password, QStringLiteral("untouched"));
        // Refused at once, not waited out.
        QVERIFY(!keyring.lastError().isEmpty());
        QVERIFY2(!keyring.lastError().contains(QStringLiteral("did not answer")),
                 qPrintable(keyring.lastError()));
        // Write still reports Unavailable, yet the next read returns Done with that password: this
        // keyring object keeps it in memory for the rest of the run.
        QCOMPARE(keyring.write(address, QStringLiteral("s3cr3t-plain")),
                 PasswordKeyring::Result::Unavailable);
        QCOMPARE(keyring.read(address, password), PasswordKeyring::Result::Done);
        QCOMPARE(password, QStringLiteral("s3cr3t-plain"));
        // The first call returns true and later calls false, so the "keyring unavailable" notice
        // is shown once per keyring object.
        QVERIFY(keyring.tellUnavailableOnce());
        QVERIFY(!keyring.tellUnavailableOnce());

        // A new keyring object does not see the first one's password, so the memory copy is per
        // object and ends with the run.
        PasswordKeyring nextRun;
        QCOMPARE(nextRun.read(address, password), PasswordKeyring::Result::Unavailable);
        // remove() reports Unavailable but still drops the memory copy: the following read fails
        // and leaves the cleared password empty.
        QCOMPARE(keyring.remove(address), PasswordKeyring::Result::Unavailable);
        password.clear();
        QCOMPARE(keyring.read(address, password), PasswordKeyring::Result::Unavailable);
        QVERIFY(password.isEmpty());

        // Walks every file under the fake home, hidden ones and subfolders included, to show the
        // password was never written out anywhere.
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QVERIFY2(!readAll(file).contains("s3cr3t-plain"), qPrintable(file));
        }
    }

    void startUp_data()
    {
        QTest::addColumn<QString>("kind");
        // Answer 0 cancels the prompt, 1 gives the team's real password, and 2 accepts the prompt
        // with the text "wrong".
        QTest::addColumn<int>("answer"); // -1: no prompt expected; 0: cancel; 1: the password; 2: a wrong one
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("message");
        QTest::newRow("file") << "file" << -1 << true << "";
        QTest::newRow("server, password typed") << "server" << 1 << true << "";
        QTest::newRow("server, prompt cancelled") << "server" << 0 << false << "";
        // A message is stored as "caption|text"; only its start is compared.
        QTest::newRow("server, wrong password")
            << "server" << 2 << false << "素材库服务器|无法连接素材库服务器";
    }

    // Start-up points the program at the chosen library; a server's password comes
    // from the user when the keyring has none, asked once.
    void startUp()
    {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(bool, connects);
        QFETCH(QString, message);
        // A new database on the shared server; the tests use its member address, its owner address
        // and its password.
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        writeIni(m_folder->paths().configFile(),
                 "[Library]\nKind=" + kind.toLatin1() + "\nHost=" + team.member.host.toLatin1() + "\nPort=" +
                     QByteArray::number(team.member.port) + "\nDatabase=" + team.member.database.toLatin1() +
                     "\nUser=" + team.member.user.toLatin1() + "\nSslMode=require\n");
        // Clears the source first, so the file case proves applyAtStart set the file itself and
        // did not rely on what init() set.
        LibrarySource::current().useFile({});
        ScriptedPrompter prompter;
        // queuePassword takes whether the prompt is accepted, then the text typed.
        if (answer >= 0)
            prompter.queuePassword(answer > 0, answer == 1 ? team.password : QStringLiteral("wrong"));
        PasswordKeyring keyring(1000);
        LibraryChoice::applyAtStart(m_folder->paths(), keyring);

        const LibrarySource& source = LibrarySource::current();
        // In the server cases the source is switched to the server even when the prompt is
        // cancelled; only the connection attempt below then fails.
        if (answer < 0) {
            QVERIFY(prompter.calls().isEmpty());
            QVERIFY(!source.onServer());
            QCOMPARE(source.file(), m_folder->paths().libraryDatabase());
        } else {
            QCOMPARE(prompter.calls().first().kind, ScriptedPrompter::Kind::Password);
            QCOMPARE(prompter.calls().first().caption, QStringLiteral("素材库服务器"));
            QCOMPARE(prompter.calls().first().text,
                     QStringLiteral("请输入 %1 的密码：").arg(team.member.display()));
            QVERIFY(source.onServer());
            QCOMPARE(source.server(), team.member);
        }
        const QStringList shown = prompter.messages();
        // Cancelling shows nothing. A wrong password shows one error, which also tells the user
        // that projects can still be opened.
        if (message.isEmpty()) {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        } else {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
            QVERIFY(shown.first().contains(QStringLiteral("工程仍可打开")));
        }
        Connection connection;
        // database() throws AppError when it cannot connect, so whether it returns shows whether
        // the chosen library really opens.
        source.configure(connection);
        bool opened = false;
        try {
            connection.database();
            opened = true;
        } catch (const AppError& error) {
            QVERIFY(!error.message().isEmpty());
        }
        QCOMPARE(opened, connects);
        verifyAllAnswered(prompter);
    }

    // A server that is down at start is said once; the program goes on.
    void startUpWithServerDown()
    {
        // The settings are written through LibrarySettings rather than as raw ini text, with the
        // member address.
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        LibrarySettings settings;
        settings.kind = LibrarySettings::Kind::Server;
        settings.server = team.member;
        settings.write(m_folder->paths().configFile());
        ScriptedPrompter prompter;
        prompter.queuePassword(true, team.password);
        PostgresServer& server = LibraryBackend::server();
        // The server is stopped only for the start-up call and started again straight after, so
        // later tests find it running.
        QVERIFY(server.stop());
        PasswordKeyring keyring(1000);
        LibraryChoice::applyAtStart(m_folder->paths(), keyring);
        QVERIFY(server.start());
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.messages().first().startsWith(QStringLiteral("素材库服务器|无法连接素材库服务器")));
        // The server stays the chosen source even though it could not be reached.
        QVERIFY(LibrarySource::current().onServer());
        // Back up: the same library works without asking again.
        Connection connection;
        LibrarySource::current().configure(connection);
        // Opens after the restart without a second password prompt: only one answer was queued,
        // and verifyAllAnswered allows no unused ones.
        QVERIFY(connection.database().isOpen());
        verifyAllAnswered(prompter);
    }

    void dialogShowsTheSettings()
    {
        LibrarySettings settings;
        settings.kind = LibrarySettings::Kind::Server;
        settings.server = {QStringLiteral("db.team"), 6000, QStringLiteral("lib"), QStringLiteral("zhang"),
                           QStringLiteral("verify-ca")};
        settings.write(m_folder->paths().configFile());
        // A fresh keyring holds no password, which is why the password field must come up empty.
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        QVERIFY(dialog.serverChoice->isChecked());
        QVERIFY(dialog.serverFields->isEnabled());
        QCOMPARE(dialog.settings(), settings);
        QVERIFY(dialog.password->text().isEmpty());
        QCOMPARE(dialog.password->echoMode(), QLineEdit::Password);
        // The mode is shown by its label, while the item data holds the "verify-ca" value from the
        // settings.
        QCOMPARE(dialog.sslMode->currentText(), QStringLiteral("必须加密，并校验服务器证书"));
        // The path is shown with the platform's separators.
        QCOMPARE(dialog.filePath->text(), QDir::toNativeSeparators(m_folder->paths().libraryDatabase()));
        dialog.fileChoice->setChecked(true);
        // Choosing the file disables the whole server group at once.
        QVERIFY(!dialog.serverFields->isEnabled());
        QVERIFY(dialog.ok->isDefault());
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("expected");
        // A reachable database without tables is reported as empty instead of as an error.
        QTest::newRow("no tables") << "new"
                                   << "素材库设置|连接成功。\n服务器上的素材库是空的，还没有数据表";
        // %1 and %2 are filled with the local file's Material and Template counts after the
        // upload.
        QTest::newRow("uploaded") << "uploaded"
                                  << "素材库设置|连接成功。\n服务器上的素材库有 %1 条素材、%2 个样式。";
        QTest::newRow("wrong password") << "wrong"
                                        << "素材库设置|无法连接素材库服务器";
    }

    void testConnection()
    {
        QFETCH(QString, state);
        QFETCH(QString, expected);
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        Connection file(m_folder->paths().libraryDatabase());
        if (state == QLatin1String("uploaded")) {
            Connection owner;
            owner.setServer(team.owner, team.password);
            // Copies the local file library to the server as the owner, so the test reports the
            // same counts as the file.
            LibraryTransfer::upload(file, owner, {});
            expected = expected.arg(rowsIn(file, QStringLiteral("Material")))
                           .arg(rowsIn(file, QStringLiteral("Template")));
        }
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        // Only the password differs in the wrong case; the address is the same owner address.
        fill(dialog, team.owner, state == QLatin1String("wrong") ? QStringLiteral("nope") : team.password);
        dialog.testButton->click();
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.messages().first().startsWith(expected), qPrintable(prompter.messages().first()));
        // A successful test is information and a failed one an error, even though both arrive as a
        // single message.
        QCOMPARE(prompter.calls().first().kind, state == QLatin1String("wrong")
                                                    ? ScriptedPrompter::Kind::Error
                                                    : ScriptedPrompter::Kind::Information);
        verifyAllAnswered(prompter);
    }

    // The whole way to a team library: upload with progress, 确定, and the program
    // uses the server; the keyring cannot keep the password, which is said once.
    void uploadThenSwitchToTheServer()
    {
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        Connection file(m_folder->paths().libraryDatabase());
        // Upload moves Material and Template rows, and the progress maximum must equal their sum.
        const qint64 rows =
            rowsIn(file, QStringLiteral("Material")) + rowsIn(file, QStringLiteral("Template"));
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        fill(dialog, team.owner, team.password);
        // Answers the confirmation question that comes before the upload.
        prompter.queueQuestion(true);
        int maximum = 0;
        int seen = 0;
        QTimer watch;
        // The click runs the whole upload before returning. This zero-interval timer fires while
        // the progress dialog processes events, and records its maximum and the highest value
        // reached.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("transferProgress"))) {
                maximum = progress->maximum();
                seen = std::max(seen, progress->value());
            }
        });
        watch.start(0);
        dialog.uploadButton->click();
        watch.stop();
        QCOMPARE(maximum, int(rows));
        QVERIFY(seen > 0);
        QCOMPARE(prompter.calls().first().kind, ScriptedPrompter::Kind::Question);
        // The confirmation names the server it will write to.
        QVERIFY(prompter.calls().first().text.contains(team.owner.display()));
        QCOMPARE(prompter.messages().last(),
                 QStringLiteral("素材库设置|已把本机素材库（%1 条记录）上传到服务器 %2。")
                     .arg(rows)
                     .arg(team.owner.display()));
        Connection server;
        server.setServer(team.owner, team.password);
        // The server now has as many Material and Template rows as the local file.
        QCOMPARE(rowsIn(server, QStringLiteral("Material")) + rowsIn(server, QStringLiteral("Template")),
                 rows);

        // Spied on only after the upload, so the count below covers the OK click alone.
        QSignalSpy changed(&LibrarySource::current(), &LibrarySource::changed);
        prompter.clear();
        dialog.ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(changed.size(), 1);
        QVERIFY(LibrarySource::current().onServer());
        QCOMPARE(LibrarySource::current().server(), team.owner);
        // OK stores the password in the keyring, which is unavailable here, and that is the only
        // message OK shows.
        QCOMPARE(
            prompter.messages(),
            QStringList{QStringLiteral("素材库设置|无法把密码存入系统密钥环，程序下次启动时会询问密码。")});
        const LibrarySettings written = LibrarySettings::read(m_folder->paths().configFile());
        QCOMPARE(written.kind, LibrarySettings::Kind::Server);
        QCOMPARE(written.server, team.owner);
        // The password never reaches Config.ini, even though the keyring could not take it.
        QVERIFY(!readAll(m_folder->paths().configFile()).contains(team.password.toUtf8()));

        // Opened again this run: the password is there, and the keyring is not
        // reported a second time.
        prompter.clear();
        // The same keyring object still holds the password in memory, so the reopened dialog fills
        // it in.
        LibrarySettingsDialog again(m_folder->paths(), keyring);
        QCOMPARE(again.password->text(), team.password);
        again.ok->click();
        // The keyring notice was already given once through this keyring, so a second OK shows
        // nothing.
        QVERIFY(prompter.messages().isEmpty());
        Connection used;
        LibrarySource::current().configure(used);
        // A connection configured from the global source now reads the uploaded Template rows.
        QCOMPARE(rowsIn(used, QStringLiteral("Template")), rowsIn(file, QStringLiteral("Template")));

        // And back to the file.
        again.fileChoice->setChecked(true);
        // accept() goes back to the file library.
        again.accept();
        QVERIFY(!LibrarySource::current().onServer());
        QCOMPARE(LibrarySource::current().file(), m_folder->paths().libraryDatabase());
        verifyAllAnswered(prompter);
    }

    void cancelledUploadChangesNothing()
    {
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        fill(dialog, team.owner, team.password);
        prompter.queueQuestion(true);
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("transferProgress"));
            // Cancels once the progress value reaches 3, so some rows have already been sent
            // before the cancel.
            if (progress && progress->value() >= 3)
                progress->cancel();
        });
        press.start(0);
        dialog.uploadButton->click();
        press.stop();
        QCOMPARE(prompter.messages().last(),
                 QStringLiteral("素材库设置|已取消上传，服务器上的素材库没有改变。"));
        Connection server;
        server.setServer(team.owner, team.password);
        // After a cancel the server has no library schema at all, not a partial copy.
        QVERIFY(!LibrarySchema::isPresent(server.database()));
        verifyAllAnswered(prompter);
    }

    void downloadWritesALibraryFile()
    {
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        Connection file(m_folder->paths().libraryDatabase());
        Connection owner;
        owner.setServer(team.owner, team.password);
        // Fills the server library first, so the download below has rows to copy.
        LibraryTransfer::upload(file, owner, {});
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        fill(dialog, team.owner, team.password);

        // Never over the library file in use.
        const QByteArray before = readAll(m_folder->paths().libraryDatabase());
        // Chooses the library file in use as the target. It is refused with an error, and its
        // bytes stay the same.
        prompter.queueFile(m_folder->paths().libraryDatabase());
        dialog.downloadButton->click();
        QCOMPARE(prompter.calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(prompter.calls().last().text.contains(QStringLiteral("正在使用的素材库文件")));
        QCOMPARE(readAll(m_folder->paths().libraryDatabase()), before);

        // A file that cannot be written is said, and nothing is left behind.
        const QString unwritable = m_folder->filePath(QStringLiteral("no-folder/素材库.qdf"));
        prompter.queueFile(unwritable);
        dialog.downloadButton->click();
        QCOMPARE(prompter.calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY2(prompter.calls().last().text.startsWith(QStringLiteral("无法写入文件")),
                 qPrintable(prompter.calls().last().text));
        QVERIFY(!QFileInfo::exists(unwritable));

        const QString target = m_folder->filePath(QStringLiteral("离线素材库.qdf"));
        prompter.clear();
        prompter.queueFile(target);
        dialog.downloadButton->click();
        QCOMPARE(prompter.calls().first().kind, ScriptedPrompter::Kind::SaveFile);
        // The save dialog asks with "qdf" as the default suffix.
        QCOMPARE(prompter.calls().first().request.defaultSuffix, QStringLiteral("qdf"));
        QCOMPARE(prompter.messages(),
                 QStringList{QStringLiteral("素材库设置|已把服务器上的素材库下载到“%1”。")
                                 .arg(QDir::toNativeSeparators(target))});
        Connection offline(target);
        // The downloaded file has the library schema and the server's Material and Template
        // counts, which match the local file they came from.
        QVERIFY(LibrarySchema::isPresent(offline.database()));
        QCOMPARE(rowsIn(offline, QStringLiteral("Material")), rowsIn(file, QStringLiteral("Material")));
        QCOMPARE(rowsIn(offline, QStringLiteral("Template")), rowsIn(file, QStringLiteral("Template")));
        verifyAllAnswered(prompter);
    }

    // Each row breaks one thing, either an empty host, an empty user, or a config path that cannot
    // be written, and gives the expected start of the one message.
    void okRefusesWhatCannotBeKept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no host") << "host"
                                 << "素材库设置|请填写素材库服务器的地址。";
        QTest::newRow("no user") << "user"
                                 << "素材库设置|请填写登录素材库服务器的用户名。";
        QTest::newRow("config unwritable") << "config"
                                           << "素材库设置|无法写入配置文件";
    }

    void okRefusesWhatCannotBeKept()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        fill(dialog,
             {QStringLiteral("db.team"), 5432, QStringLiteral("lib"), QStringLiteral("zhang"),
              QStringLiteral("prefer")},
             QStringLiteral("pw"));
        if (fault == QLatin1String("host"))
            dialog.host->clear();
        else if (fault == QLatin1String("user"))
            dialog.user->clear();
        else {
            // A folder at the config file's path makes writing fail, the same way as in
            // settingsWriteFailureIsReported.
            QFile::remove(m_folder->paths().configFile());
            QVERIFY(QDir().mkpath(m_folder->paths().configFile()));
        }
        QSignalSpy changed(&LibrarySource::current(), &LibrarySource::changed);
        // Shown so that visibility and focus can be checked after OK.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.ok->click();
        // The dialog stays open, so the user can correct the field.
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.messages().first().startsWith(expected), qPrintable(prompter.messages().first()));
        // No source change is announced, and the program stays on the file library.
        QCOMPARE(changed.size(), 0);
        QVERIFY(!LibrarySource::current().onServer());
        // An empty host puts the focus back in the host field.
        if (fault == QLatin1String("host"))
            QCOMPARE(QApplication::focusWidget(), dialog.host);
        verifyAllAnswered(prompter);
    }

    // Enter is 确定 from the fields, Esc is 取消, Tab walks the fields in reading order.
    void keyboard()
    {
        ScriptedPrompter prompter;
        PasswordKeyring keyring(1000);
        LibrarySettingsDialog dialog(m_folder->paths(), keyring);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The first focus is on the file choice, and Esc rejects and closes the dialog.
        QVERIFY(dialog.fileChoice->hasFocus());
        QTest::keyClick(dialog.fileChoice, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());

        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        LibrarySettingsDialog second(m_folder->paths(), keyring);
        fill(second, team.member, team.password);
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        second.serverChoice->setFocus();
        // The order expected after Tab from the server choice, field by field, down to OK.
        for (QWidget* next : std::initializer_list<QWidget*>{
                 second.host, second.port, second.database, second.user, second.password, second.sslMode,
                 second.testButton, second.uploadButton, second.downloadButton, second.ok}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            // Accepts focus on a child of the expected widget too, for widgets whose focus sits in
            // an inner child.
            QVERIFY2(focused == next || next->isAncestorOf(focused), qPrintable(next->objectName()));
        }
        second.password->setFocus();
        // Return in the password field triggers OK, the default button, which applies the server
        // choice.
        QTest::keyClick(second.password, Qt::Key_Return);
        QCOMPARE(second.result(), int(QDialog::Accepted));
        QVERIFY(LibrarySource::current().onServer());
        verifyAllAnswered(prompter);
    }

private:
    // The fake home for the whole class, with the config folder and the never-created bus socket.
    // It lives until the last test ends.
    QTemporaryDir m_home;
    // Recreated by init() and dropped by cleanup() around each test.
    std::unique_ptr<TempProgramFolder> m_folder;
};

QTEST_MAIN(TestLibrarySettings)
#include "tst_librarysettings.moc"
