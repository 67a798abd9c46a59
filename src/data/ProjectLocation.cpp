/*
 * Builds ProjectLocation values for a file, a server library, or a project on a server, and
 * derives from them a key and a text for display. ofServerKey parses the text that key() writes
 * for a server project, so the two formats must stay in step. configure hands the location to a
 * Connection, and of() reads one back from it.
 */
#include "data/ProjectLocation.h"

#include "data/Connection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

ProjectLocation ProjectLocation::ofFile(const QString& path)
{
    ProjectLocation location;
    location.m_path = path;
    return location;
}

ProjectLocation ProjectLocation::ofServer(const ServerAddress& address, qint64 projectId, const QString& name)
{
    ProjectLocation location;
    location.m_onServer = true;
    location.m_server = address;
    location.m_projectId = projectId;
    location.m_projectName = name;
    return location;
}

ProjectLocation ProjectLocation::ofServerKey(const QString& key, const ServerAddress& login)
{
    static const QRegularExpression pattern(
        QStringLiteral("^postgresql://([^:/]+):(\\d+)/([^/]+)/project/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(key);
    if (!match.hasMatch())
        return {};
    // User and encryption come from login; only host, port and database are taken from the key.
    ServerAddress address = login;
    address.host = match.captured(1);
    address.port = match.captured(2).toInt();
    address.database = match.captured(3);
    // The key carries no project name, so the name stays empty.
    return ofServer(address, match.captured(4).toLongLong());
}

ProjectLocation ProjectLocation::of(const Connection& connection)
{
    // No project ID is passed, so a server connection always yields the library location.
    return connection.isServer() ? ofServer(connection.server()) : ofFile(connection.databasePath());
}

QString ProjectLocation::key() const
{
    if (isServerProject())
        return QStringLiteral("postgresql://%1:%2/%3/project/%4")
            .arg(m_server.host)
            .arg(m_server.port)
            .arg(m_server.database)
            .arg(m_projectId);
    // A server without a project ID is the library: the prefix followed by the server's display
    // text.
    if (m_onServer)
        return QStringLiteral("postgresql://") + m_server.display();
    if (m_path.isEmpty())
        return {};
    const QFileInfo file(m_path);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet.
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // When the folder is missing too, the cleaned absolute path is used as the key.
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath())
                            : QDir(folder).filePath(file.fileName());
}

QString ProjectLocation::display() const
{
    if (isServerProject())
        return QStringLiteral("%1（%2）").arg(m_projectName, m_server.display());
    return m_onServer ? m_server.display() : m_path;
}

void ProjectLocation::configure(Connection& connection, const QString& password) const
{
    if (m_onServer)
        connection.setServer(m_server, password);
    else
        connection.setDatabasePath(m_path);
}
