/*
 * Builds, starts and removes a throwaway PostgreSQL cluster for tests. The constructor finds the
 * server binaries, starts a keeper process, writes a random superuser password, runs initdb, makes
 * a TLS certificate, picks a port and starts the server; a failing step sets m_error and returns
 * early. Every server tool goes through toolCommand() and runTool(), which switch to the postgres
 * user when the test runs as root. start() and stop() keep m_running, which isValid() reports.
 * Statements run as the superuser through the application's own Connection over loopback.
 */
#include "support/PostgresServer.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "support/EndsWithTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// This is both the role initdb creates (-U) and the user runAsSuperuser logs in as.
const QString superuser = QStringLiteral("postgres");

QString serverBinaries()
{
    // Version folders are tried by name, highest-sorting first: with 15 and 16 present, 16/bin is
    // returned if it holds initdb. The result is empty when no folder does, which the constructor
    // reports.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    const QStringList found =
        versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

int freePort()
{
    // Returns 0 when no socket can be made or bound.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left zero by {}, so bind makes the kernel choose a free one, which getsockname
    // reads back. The socket is then closed so the server can bind that port.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Hands a path to the server's user when the test runs as root.
void giveToServerUser(const QString& path)
{
    // Without root, the test's own user runs the server and already owns the path.
    if (!runningAsRoot())
        return;
    // The result of chown is ignored, and without a postgres user the path stays as it is.
    if (const passwd* user = ::getpwnam("postgres")) [[maybe_unused]]
        int ignored = ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid);
}

} // namespace

QString PostgresServer::folderPrefix()
{
    return QDir::tempPath() + QStringLiteral("/" BRIEFING_TEST_SERVER_PREFIX);
}

PostgresServer::PostgresServer()
    : m_folder(folderPrefix() + QStringLiteral("XXXXXX"))
    , m_bin(serverBinaries())
    , m_superPassword(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL server binaries not found under /usr/lib/postgresql");
        return;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The keeper starts before anything is written to the folder, so whatever the later steps
    // leave is removed even if the program dies partway.
    if (!startKeeper())
        return;
    // Owner rwx, others r-x: other users can still enter the folder, where start() puts the
    // server's socket (-k) and its log.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther);
    giveToServerUser(m_folder.path());
    const QString passwordFile = m_folder.filePath(QStringLiteral("superuser.pw"));
    {
        // This runs in its own block so the file is closed and its contents written before initdb
        // reads it.
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write the password file");
            return;
        }
        file.write(m_superPassword.toUtf8());
    }
    giveToServerUser(passwordFile);
    // scram-sha-256 password logins for every connection. --no-locale and --no-sync keep initdb
    // short.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("-U"),
                  superuser, QStringLiteral("--pwfile=") + passwordFile, QStringLiteral("-A"),
                  QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-locale"), QStringLiteral("--no-sync")}))
        return;
    // This comes after initdb because the key and certificate go into the data folder that initdb
    // creates.
    if (!makeCertificate())
        return;
    // If start() fails, m_running stays false and isValid() with it.
    m_port = freePort();
    start();
}

PostgresServer::~PostgresServer()
{
    // The server is stopped first. Closing the keeper's pipe then lets the keeper run its own
    // stop, which has nothing to do unless this one failed, and remove the folder.
    stop();
    endKeeper();
}

// The keeper is a shell of its own session (a kill of the test's process group spares
// it) that waits for the end of a pipe whose other end only this process holds.
bool PostgresServer::startKeeper()
{
    // $1 is the folder and the remaining words are the stop command. cat returns only at the end
    // of its input, that is once every holder of the pipe's write end has closed it or died; the
    // script then stops the server and removes the folder.
    const QString script = QStringLiteral("folder=$1; shift; cat >/dev/null; \"$@\" >/dev/null 2>&1; "
                                          "rm -rf -- \"$folder\"");
    const QStringList stop =
        toolCommand(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                     QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    // sh -c takes the word after the script as $0, so the folder becomes $1 and the pg_ctl words
    // follow it.
    QList<QByteArray> arguments = {"sh", "-c", script.toUtf8(), "briefing-test-keeper",
                                   QFile::encodeName(m_folder.path())};
    for (const QString& word : stop)
        arguments << QFile::encodeName(word);
    // argv points into the buffers of arguments, which stay alive until execv runs in the child.
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int ends[2];
    // O_CLOEXEC keeps both ends out of every program this process starts later, so the pipe ends
    // only when this process closes its write end or exits.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe for the server's keeper");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::setsid();
        // dup2 onto 0 clears close-on-exec on the copy, so the read end survives execv as the
        // shell's input while stdout and stderr go to /dev/null.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(ends[0], 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv("/bin/sh", argv.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    // The parent has dropped the read end in both cases. On a failed fork the write end is closed
    // too, leaving no keeper.
    if (pid < 0) {
        ::close(ends[1]);
        m_error = QStringLiteral("cannot start the server's keeper");
        return false;
    }
    // m_keeperPipe stays -1 on any failure, which endKeeper() takes to mean there is no keeper.
    m_keeperPipe = ends[1];
    m_keeperPid = pid;
    return true;
}

void PostgresServer::endKeeper()
{
    if (m_keeperPipe < 0)
        return;
    ::close(m_keeperPipe);
    m_keeperPipe = -1;
    // Closing the write end is the keeper's signal. Waiting for it means the server is stopped and
    // the folder removed by the time the destructor returns.
    int status = 0;
    ::waitpid(m_keeperPid, &status, 0);
}

bool PostgresServer::makeCertificate()
{
    const QString data = m_folder.filePath(QStringLiteral("data"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // This makes a self-signed certificate for localhost, valid two days, with an unencrypted key
    // (-nodes) so the server starts without a passphrase. server.key and server.crt in the data
    // folder are the file names the server reads with ssl=on.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-nodes"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-keyout"),
                   data + QStringLiteral("/server.key"), QStringLiteral("-out"),
                   data + QStringLiteral("/server.crt")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    // The server refuses a private key that group or others can read, so only the owner gets read
    // and write.
    QFile::setPermissions(data + QStringLiteral("/server.key"), QFile::ReadOwner | QFile::WriteOwner);
    giveToServerUser(data + QStringLiteral("/server.key"));
    giveToServerUser(data + QStringLiteral("/server.crt"));
    return true;
}

QStringList PostgresServer::toolCommand(const QString& tool, const QStringList& arguments) const
{
    // For example, as root, ("start") becomes runuser -u postgres -- <bin>/pg_ctl start; without
    // root it is <bin>/pg_ctl start.
    const QString program = m_bin + u'/' + tool;
    if (runningAsRoot())
        return QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                           QStringLiteral("--"), program} +
               arguments;
    return QStringList{program} + arguments;
}

bool PostgresServer::runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An initdb still writing after the test is gone would race the keeper's removal.
    endsWithTest(process);
    QStringList command = toolCommand(tool, arguments);
    // The first word is the program and the rest are its arguments.
    process.start(command.takeFirst(), command);
    // The tool gets two minutes at most. A crash or a non-zero exit counts as failure, and the
    // merged output goes into m_error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool PostgresServer::start()
{
    if (m_running)
        return true;
    // The socket goes into the folder (-k) and TCP listens only on loopback. TLS is on, using the
    // data folder's certificate, and fsync is off.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c ssl=on -c fsync=off")
                                .arg(m_port)
                                .arg(m_folder.path());
    // -w makes pg_ctl return only once the server accepts connections. The server's output goes to
    // server.log.
    m_running = runTool(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")),
                         QStringLiteral("-l"), m_folder.filePath(QStringLiteral("server.log")),
                         QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("start")});
    return m_running;
}

bool PostgresServer::stop()
{
    if (!m_running)
        return true;
    // Immediate shutdown. If pg_ctl fails, the server counts as still running, so a later stop()
    // or the destructor tries again.
    m_running =
        !runTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                  QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_running;
}

ServerAddress PostgresServer::address(const QString& database, const QString& user,
                                      const QString& sslMode) const
{
    return {QStringLiteral("127.0.0.1"), m_port, database, user, sslMode};
}

void PostgresServer::runAsSuperuser(const QString& database, const QStringList& statements)
{
    Connection connection;
    // sslmode is disable here, unlike the default of require that address() gives tests.
    connection.setServer(address(database, superuser, QStringLiteral("disable")), m_superPassword);
    QSqlQuery query(connection.database());
    for (const QString& statement : statements) {
        // The first failing statement throws, and the statements before it have already run.
        if (!query.exec(statement))
            throw AppError(statement + QStringLiteral(": ") + query.lastError().text());
    }
}

void PostgresServer::createUser(const QString& name, const QString& password)
{
    // Test names and passwords only: plain words without quotes.
    runAsSuperuser(QStringLiteral("postgres"),
                   {QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name, password)});
}

void PostgresServer::createDatabase(const QString& name, const QString& owner)
{
    // Names are put into the SQL as given, as in createUser.
    runAsSuperuser(QStringLiteral("postgres"),
                   {QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, owner)});
}
