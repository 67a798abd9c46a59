#pragma once

#include "data/ServerAddress.h"

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: a cluster made by initdb in a temporary
// folder, listening on 127.0.0.1 at a free port with password logins and TLS (a
// self-signed certificate), stopped and removed when the object goes. The server
// refuses to run as root, so a test run as root runs it as the "postgres" user.
// A test program often ends without destructors (the document engine's exit), or is
// killed: a keeper process that outlives it stops the server and removes the folder
// once the program is gone, whichever way it ended. The folder's name starts with
// folderPrefix(), which tells this build's servers from any other's.
class PostgresServer {
public:
    // The start of the name of every server folder of this build's tests, in the
    // temporary folder.
    static QString folderPrefix();

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool isValid() const { return m_running; }
    // Why the server is not running.
    const QString& error() const { return m_error; }

    // A login role with a password, and a database owned by it.
    void createUser(const QString& name, const QString& password);
    void createDatabase(const QString& name, const QString& owner);
    // Runs statements as the superuser in the given database; throws AppError.
    void runAsSuperuser(const QString& database, const QStringList& statements);

    ServerAddress address(const QString& database, const QString& user,
                          const QString& sslMode = QStringLiteral("require")) const;
    int port() const { return m_port; }
    QString folder() const { return m_folder.path(); }

    bool stop();
    bool start();

private:
    bool runTool(const QString& tool, const QStringList& arguments);
    QStringList toolCommand(const QString& tool, const QStringList& arguments) const;
    bool startKeeper();
    void endKeeper();
    bool makeCertificate();

    QTemporaryDir m_folder;
    QString m_bin;
    QString m_superPassword;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
    int m_keeperPipe = -1;
    int m_keeperPid = 0;
};
