#pragma once

#include <QString>

// Where a team library lives on a PostgreSQL server. The password is never part of
// it: it comes from the keyring or from the user when a connection opens.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // libpq's sslmode: disable, prefer, require, verify-ca or verify-full.
    QString sslMode = QStringLiteral("prefer");

    bool isComplete() const { return !host.isEmpty() && port > 0 && !database.isEmpty() && !user.isEmpty(); }
    // "user@host:port/database": names the library in messages and keys.
    QString display() const;
    static QStringList sslModes();

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};
