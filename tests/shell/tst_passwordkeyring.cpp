/*
 * Tests PasswordKeyring against a real Secret Service: initTestCase points HOME and the XDG
 * directories into a temporary directory, then starts a private dbus-daemon and a
 * gnome-keyring-daemon that unlocks a login keyring there. The environment variables must be set
 * before either daemon starts and before this process first uses QDBusConnection::sessionBus().
 * Each test gets a fresh TempProgramFolder whose library database LibrarySource uses until cleanup
 * detaches it. One test checks write, read and remove across separate PasswordKeyring objects. The
 * other saves server settings through LibrarySettingsDialog and reopens them through
 * LibraryChoice::applyAtStart, while a ScriptedPrompter must never be asked anything.
 */
#include "data/Connection.h"
#include "data/LibrarySource.h"
#include "shell/LibraryChoice.h"
#include "shell/LibrarySettings.h"
#include "shell/LibrarySettingsDialog.h"
#include "shell/PasswordKeyring.h"
#include "support/EndsWithTest.h"
#include "support/LibraryBackend.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// The keyring with a real secret service: a D-Bus session bus and GNOME Keyring's
// daemon of the test's own, its login keyring in a temporary home, unlocked.
class TestPasswordKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        // The XDG base directory spec requires the runtime directory to be readable and writable
        // by its owner only (mode 0700).
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());

        // The bus socket lives inside the temporary home; the same address is exported below so
        // this process and the keyring daemon share that bus.
        const QString bus = QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("bus"));
        endsWithTest(m_bus);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--address=") + bus});
        QVERIFY2(m_bus.waitForStarted(), qPrintable(m_bus.errorString()));
        // waitForStarted only means the process was spawned, so the test polls until the socket
        // file exists before exporting the address.
        QTRY_VERIFY(QFile::exists(m_home.filePath(QStringLiteral("bus"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toLocal8Bit());

        // This snapshot is taken after the qputenv calls above, so the daemon gets the temporary
        // HOME, XDG directories and bus address.
        m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        endsWithTest(m_keyring);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        QVERIFY2(m_keyring.waitForStarted(), qPrintable(m_keyring.errorString()));
        // With --unlock the daemon reads the login keyring password from stdin; closing the
        // channel ends that input.
        m_keyring.write("unlock-secret");
        m_keyring.closeWriteChannel();
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        QVERIFY(names);
        // The daemon registering the Secret Service name on the bus shows it is ready; up to ten
        // seconds are allowed for it to set up its keyring in the empty home.
        QTRY_VERIFY_WITH_TIMEOUT(names->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")),
                                 10000);
    }

    void cleanupTestCase()
    {
        // The processes stop in the reverse of their start order; each gets five seconds after
        // SIGTERM before it is killed.
        for (QProcess* process : {&m_keyring, &m_bus}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }

    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        LibrarySource::current().useFile(m_folder->paths().libraryDatabase());
    }

    void cleanup()
    {
        // LibrarySource lets go of the database file before the folder holding it is deleted.
        LibrarySource::current().useFile({});
        m_folder.reset();
    }

    // Stored in the keyring, not only in memory: a new run reads it back; removed, it
    // is gone. Nowhere in plain text.
    void storesReadsAndRemoves()
    {
        const ServerAddress address{QStringLiteral("db.team"), 5432, QStringLiteral("lib"),
                                    QStringLiteral("li"), QStringLiteral("prefer")};
        PasswordKeyring keyring;
        QString password = QStringLiteral("untouched");
        // A miss returns NotFound and leaves the out-parameter as it was, which the "untouched"
        // value checks.
        QCOMPARE(keyring.read(address, password), PasswordKeyring::Result::NotFound);
        QCOMPARE(password, QStringLiteral("untouched"));
        QCOMPARE(keyring.write(address, QStringLiteral("kept-in-keyring")), PasswordKeyring::Result::Done);

        // A separate keyring object must find the value, so it came from the Secret Service and
        // not from the first object's memory.
        PasswordKeyring nextRun;
        QCOMPARE(nextRun.read(address, password), PasswordKeyring::Result::Done);
        QCOMPARE(password, QStringLiteral("kept-in-keyring"));
        // Every file under the temporary home, hidden ones included, is scanned for the plain
        // password; the keyring's own files and the XDG config and data folders all live there.
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                QVERIFY2(!file.readAll().contains("kept-in-keyring"), qPrintable(file.fileName()));
        }

        QCOMPARE(nextRun.remove(address), PasswordKeyring::Result::Done);
        PasswordKeyring third;
        QCOMPARE(third.read(address, password), PasswordKeyring::Result::NotFound);
        // Removing an entry that is already gone still reports Done.
        QCOMPARE(third.remove(address), PasswordKeyring::Result::Done);
    }

    // 确定 keeps the password in the keyring without a word; the next start reads it
    // from there and asks nothing.
    void settingsThenStartUp()
    {
        const LibraryBackend::Team team = LibraryBackend::newTeamDatabase();
        ScriptedPrompter prompter;
        {
            PasswordKeyring keyring;
            LibrarySettingsDialog dialog(m_folder->paths(), keyring);
            dialog.serverChoice->setChecked(true);
            dialog.host->setText(team.member.host);
            dialog.port->setValue(team.member.port);
            dialog.database->setText(team.member.database);
            dialog.user->setText(team.member.user);
            dialog.password->setText(team.password);
            dialog.ok->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QVERIFY2(prompter.calls().isEmpty(), qPrintable(prompter.messages().join(u'\n')));

        // The source is detached first, so applyAtStart has to rebuild it from the saved settings
        // and the keyring, as at a real start.
        LibrarySource::current().useFile({});
        PasswordKeyring nextRun;
        LibraryChoice::applyAtStart(m_folder->paths(), nextRun);
        QVERIFY2(prompter.calls().isEmpty(), qPrintable(prompter.messages().join(u'\n')));
        QVERIFY(LibrarySource::current().onServer());
        Connection connection;
        LibrarySource::current().configure(connection);
        // An open connection shows that the password taken from the keyring is accepted by the
        // team database.
        QVERIFY(connection.database().isOpen());

        PasswordKeyring third;
        LibrarySettingsDialog shown(m_folder->paths(), third);
        // A new dialog fills its password field from the keyring.
        QCOMPARE(shown.password->text(), team.password);
        verifyAllAnswered(prompter);
    }

private:
    // Holds the fake home, the runtime directory and the bus socket for the whole test case.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    // Recreated by init and destroyed by cleanup for each test.
    std::unique_ptr<TempProgramFolder> m_folder;
};

QTEST_MAIN(TestPasswordKeyring)
#include "tst_passwordkeyring.moc"
