#pragma once

#include "data/SqlStatement.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// One database file. Configured with a path, opened by its first use, closed when
// destroyed. A missing file fails to open and is never created.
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
    // A read-only connection opens the file with SQLite's mode=ro: every write fails,
    // and nothing (not even a journal) is written beside the file. Closes the
    // connection when the mode changes.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    bool isOpen() const;
    // The open database; opens it on first use. Throws AppError when it cannot.
    QSqlDatabase database();
    void close();

    // Runs a statement that returns no rows. Throws AppError on failure.
    void execute(const SqlStatement& statement);

private:
    void open();

    QString m_path;
    QString m_name;
    QSqlDatabase m_db;
    bool m_readOnly = false;
};

// Prepares the statement on query and binds its values; throws AppError on failure.
void prepareStatement(QSqlQuery& query, const SqlStatement& statement);
