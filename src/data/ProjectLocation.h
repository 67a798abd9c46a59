#pragma once

#include "data/ServerAddress.h"

#include <QString>

class Connection;

// Where a project lives: a database file, or a project of a site office on the team's
// server (its ID there). The library's place is told the same way. key() is the one name that locks, recovery
// copies, the generation journal and the search cache know a project by, however
// its path was spelled; display() is how the user reads it.
class ProjectLocation {
public:
    ProjectLocation() = default;
    static ProjectLocation ofFile(const QString& path);
    // The library on a server, or with projectId one of the projects there; name is
    // how the user reads it.
    static ProjectLocation ofServer(const ServerAddress& address, qint64 projectId = 0,
                                    const QString& name = {});
    // The project a key() of a server project names, logged in as login says (user and
    // encryption); an empty location for any other text.
    static ProjectLocation ofServerKey(const QString& key, const ServerAddress& login);
    // Where the connection points now.
    static ProjectLocation of(const Connection& connection);

    bool isEmpty() const { return !m_onServer && m_path.isEmpty(); }
    bool isServer() const { return m_onServer; }
    // The file's path as it was given; empty on a server.
    const QString& filePath() const { return m_path; }
    const ServerAddress& server() const { return m_server; }
    // The project's ID on the server; 0 for a file or the library.
    qint64 projectId() const { return m_projectId; }
    bool isServerProject() const { return m_onServer && m_projectId > 0; }
    const QString& projectName() const { return m_projectName; }

    // A file's canonical path (for a file not made yet, its folder's canonical path
    // and its name, so the key stays once it is made); "postgresql://" and the
    // server's address for a server; for a project there, its host, port, database and
    // ID, whoever logs in.
    QString key() const;
    QString display() const;
    // Points the connection here; a server takes the password, a file ignores it.
    void configure(Connection& connection, const QString& password = {}) const;

    friend bool operator==(const ProjectLocation&, const ProjectLocation&) = default;

private:
    bool m_onServer = false;
    QString m_path;
    ServerAddress m_server;
    qint64 m_projectId = 0;
    QString m_projectName;
};
