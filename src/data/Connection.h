#pragma once

#include "data/ServerAddress.h"
#include "data/SqlStatement.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <functional>

// One database: a file, or a library on a PostgreSQL server. Configured with a path
// or an address, opened by its first use, closed when destroyed. A missing file fails
// to open and is never created. What is particular to either kind of database stays
// in here; statements are the same on both.
class Connection {
public:
    Connection() = default;
    explicit Connection(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes the connection when it was open on another path.
    void setDatabasePath(const QString& path);
    const QString& databasePath() const { return m_path; }
    // Makes this a connection to a server (closing one open on anything else). The
    // password is kept in memory only.
    void setServer(const ServerAddress& address, const QString& password);
    bool isServer() const { return m_onServer; }
    // Points this at other's database with other's login and mode, without opening it:
    // a connection for another thread (connections belong to the thread that opens them).
    void configureLike(const Connection& other);
    const ServerAddress& server() const { return m_server; }
    // The file's path or the server's address, for messages and keys.
    QString describe() const;
    // A read-only connection opens the file with SQLite's mode=ro: every write fails,
    // and nothing (not even a journal) is written beside the file; on a server its
    // transactions are read-only. Closes the connection when the mode changes.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // What a server connection is for, as its failures name the server: "素材库服务器"
    // by default, "工程所在的服务器" for a project.
    void setPurpose(const QString& serverNoun);
    // Called when a lost connection was opened again by a later use: what belonged to
    // the old session (notifications listened to, advisory locks) went with it. Runs
    // inside that use, on the new session, before the statement that needed it.
    void setReopened(std::function<void()> reopened);

    bool isOpen() const;
    // Open, and the database answers (a server may have gone since it was opened).
    bool isAlive();
    // The open database; opens it on first use. Throws AppError when it cannot.
    QSqlDatabase database();
    void close();

    // How the database names a table that a statement names without quotes: the
    // server folds such names to lower case, a file keeps them.
    QString foldedName(const QString& name) const;

    // The columns of a table, asked of the database once per opening: a server
    // would be asked on every query otherwise.
    QSqlRecord tableRecord(const QString& table);

    // Runs a statement that returns no rows. Throws AppError on failure.
    void execute(const SqlStatement& statement);

private:
    static QString serverRefusal(const QString& detail);
    void open();
    // Closes without forgetting that it was open (a failed reconnect stays one).
    void drop();
    void openFile();
    void openServer();

    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
    bool m_readOnly = false;
    QHash<QString, QSqlRecord> m_records;
    bool m_onServer = false;
    ServerAddress m_server;
    QString m_password;
    QString m_serverNoun = QStringLiteral("素材库服务器");
    std::function<void()> m_reopened;
    // Opened once and not closed on purpose since: opening again is a reconnect.
    bool m_wasOpen = false;
    bool m_reopening = false;
};

// Prepares the statement on query and binds its values; throws AppError on failure.
void prepareStatement(QSqlQuery& query, const SqlStatement& statement);
