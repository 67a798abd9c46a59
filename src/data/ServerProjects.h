#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// The projects of a site office on the team's server (ProjectSchema): putting a project
// file there, listing what is there, and writing one back to a file. A project keeps its
// tree, names, documents and overview on the way; its rows are numbered by the server.
class ServerProjects {
public:
    // Called after each row with the rows done and the rows in all; false cancels.
    using Progress = std::function<bool(int done, int total)>;

    struct Entry {
        qint64 id = 0;
        QString name;
        QString createdBy;
        QDateTime createdAt;
        QDateTime changedAt;
        QStringList openBy; // who has it open now
    };

    explicit ServerProjects(Connection& server);

    // Copies the open project file into a new project named name, creating the project
    // tables first when the server has none; createdBy empty names the login. All or nothing, in one
    // transaction: after a failure or a cancel the server holds what it held before. Returns the new ID;
    // throws AppError.
    qint64 upload(Connection& file, const QString& name, const QString& createdBy, const Progress& progress);
    // The server's projects by name; none when the server holds no project tables.
    QList<Entry> list();
    // Writes the project into a project file at path, replacing a file there only once
    // the new one is complete. Throws AppError.
    void download(qint64 projectId, const QString& path, const Progress& progress);
    // Whether the connected role may change projects; false for a reader.
    bool mayWrite();

private:
    Connection& m_server;
};
