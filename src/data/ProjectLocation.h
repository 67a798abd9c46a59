#pragma once

#include "data/ServerAddress.h"

#include <QString>

class Connection;

// Where a project lives: a database file today, a project on a server later. The
// library's place is told the same way. key() is the one name that locks, recovery
// copies, the generation journal and the search cache know a project by, however
// its path was spelled; display() is how the user reads it.
class ProjectLocation {
public:
    ProjectLocation() = default;
    static ProjectLocation ofFile(const QString& path);
    static ProjectLocation ofServer(const ServerAddress& address);
    // Where the connection points now.
    static ProjectLocation of(const Connection& connection);

    bool isEmpty() const { return !m_onServer && m_path.isEmpty(); }
    bool isServer() const { return m_onServer; }
    // The file's path as it was given; empty on a server.
    const QString& filePath() const { return m_path; }
    const ServerAddress& server() const { return m_server; }

    // A file's canonical path (for a file not made yet, its folder's canonical path
    // and its name, so the key stays once it is made); "postgresql://" and the
    // server's address for a server.
    QString key() const;
    QString display() const;
    // Points the connection here; a server takes the password, a file ignores it.
    void configure(Connection& connection, const QString& password = {}) const;

    friend bool operator==(const ProjectLocation&, const ProjectLocation&) = default;

private:
    bool m_onServer = false;
    QString m_path;
    ServerAddress m_server;
};
