/*
 * Keeps the one program-wide choice between the library file and a server library, and emits
 * changed only when a call really switches it, so listeners hear of real switches only.
 */
#include "data/LibrarySource.h"

#include "data/Connection.h"
#include "data/ProjectLocation.h"

LibrarySource& LibrarySource::current()
{
    static LibrarySource source;
    return source;
}

void LibrarySource::useFile(const QString& path)
{
    if (!m_onServer && path == m_file)
        return;
    m_onServer = false;
    m_file = path;
    // Switching to the file drops the server address and the password, so neither stays in memory.
    m_server = {};
    m_password.clear();
    emit changed();
}

void LibrarySource::useServer(const ServerAddress& address, const QString& password)
{
    if (m_onServer && address == m_server && password == m_password)
        return;
    m_onServer = true;
    m_server = address;
    m_password = password;
    emit changed();
}

void LibrarySource::configure(Connection& connection) const
{
    if (m_onServer)
        connection.setServer(m_server, m_password);
    else
        connection.setDatabasePath(m_file);
}

QString LibrarySource::key() const
{
    return (m_onServer ? ProjectLocation::ofServer(m_server) : ProjectLocation::ofFile(m_file)).key();
}
