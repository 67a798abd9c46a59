/*
 * Checks that a PostgresServer never outlives its program. The test program reruns itself with
 * childFlag; the child starts a server, prints "port folder" and ends in one of three ways, and
 * the parent then waits until the port refuses connections and the folder is gone. A second test
 * checks the same for the destructor within a single process.
 */
#include "support/PostgresServer.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char childFlag[] = "--server-and-end";

// Starts a server, says where, and ends as told: through exit handlers, without them
// (as the document engine's end does), or killed.
int serveAndEnd(const char* how)
{
    auto* server = new PostgresServer; // never destroyed: the end under test must clean up
    if (!server->isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(server->error()));
        // A distinct exit code, with the server's error on stderr, so the parent's size check
        // shows why no port line came.
        return 2;
    }
    std::printf("%d %s\n", server->port(), qPrintable(server->folder()));
    // _exit and SIGKILL skip stdio's own flushing, so without this the parent would read nothing.
    std::fflush(stdout);
    // "exit" runs exit handlers, "kill" gives the process no chance to clean up, and anything else
    // ends through _exit, which skips the handlers.
    if (qstrcmp(how, "exit") == 0)
        std::exit(0);
    if (qstrcmp(how, "kill") == 0)
        ::kill(::getpid(), SIGKILL);
    ::_exit(0);
}

// Reports whether something accepts TCP connections on the loopback port; a refused connect means
// nothing is there.
bool listening(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

} // namespace

// A test's PostgreSQL server ends with the test program, however that ends.
class TestPostgresServer : public QObject {
    Q_OBJECT

private slots:
    void endsWithTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("exit") << QStringLiteral("exit");
        QTest::newRow("fast exit") << QStringLiteral("fast");
        QTest::newRow("killed") << QStringLiteral("kill");
    }

    void endsWithTheProgram()
    {
        QFETCH(QString, how);
        const QString prefix = PostgresServer::folderPrefix();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childFlag), how});
        // The child has up to two minutes to start its server and end.
        QVERIFY(child.waitForFinished(120000));
        const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split(' ');
        // Expects exactly two words, the port and then the folder; otherwise the child's stderr is
        // shown.
        QVERIFY2(said.size() == 2, child.readAllStandardError().constData());
        const int port = said.first().toInt();
        const QString folder = QFile::decodeName(said.last());
        // The prefix shows the folder belongs to one of the test's own servers before its removal
        // is awaited.
        QVERIFY(folder.startsWith(prefix));
        // The server may go down a while after the child has ended, so both checks poll for up to
        // 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!listening(port), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 30000);
    }

    void destructorStopsAndRemoves()
    {
        QString folder;
        int port = 0;
        {
            PostgresServer server;
            QVERIFY2(server.isValid(), qPrintable(server.error()));
            port = server.port();
            folder = server.folder();
            QVERIFY(listening(port));
        }
        QVERIFY(!listening(port));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Child mode: argv[2] chooses how the child ends.
    if (argc == 3 && qstrcmp(argv[1], childFlag) == 0)
        return serveAndEnd(argv[2]);
    TestPostgresServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_postgresserver.moc"
