#pragma once

#include "data/ServerAddress.h"

#include <QObject>
#include <QString>

class Connection;

// The library that project windows use: the local file (the default) or a library
// on a server. One per program; the library settings change it while windows are
// open, and they follow.
class LibrarySource : public QObject {
    Q_OBJECT

public:
    static LibrarySource& current();

    void useFile(const QString& path);
    // The password stays in memory only.
    void useServer(const ServerAddress& address, const QString& password);

    bool onServer() const { return m_onServer; }
    const QString& file() const { return m_file; }
    const ServerAddress& server() const { return m_server; }
    // Points a connection at this library.
    void configure(Connection& connection) const;
    // Names the library in keys kept across runs (recovery copies): the file's
    // canonical path or the server's address.
    QString key() const;

signals:
    void changed();

private:
    bool m_onServer = false;
    QString m_file;
    ServerAddress m_server;
    QString m_password;
};
