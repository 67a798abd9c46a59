#pragma once

#include "data/ServerAddress.h"

#include <QString>
#include <QStringList>

class Connection;
class QProcess;
struct SqlStatement;

// A site office on the test program's PostgreSQL server: a fresh database where the
// owner uploaded a project file, with the README's grants for an editor and a reader.
struct ServerProjectTeam {
    ServerAddress owner;
    ServerAddress editor;
    ServerAddress reader;
    QString password; // everyone's
    qint64 projectId = 0;

    // Uploads the file as project name; the test fails when it cannot.
    static ServerProjectTeam make(const QString& projectFile, const QString& name = QStringLiteral("一号楼"));
    // What the README asks an administrator to grant editors and readers.
    static QStringList editorGrants(const QString& role);
    static QStringList readerGrants(const QString& role);

    // Starts psql logged in as the editor, a session that stays open for the statements
    // written to it: another program the test can kill like a real one.
    void startEditorSession(QProcess& psql) const;
};

// A project's tree as "path/of/names|kind|document's SHA-1" rows in the statement's
// order, from rows of ID, Pid, Name, Tid (documents read by ID): equal for two copies
// of one project whatever their rows are numbered.
QStringList projectTree(Connection& connection, const SqlStatement& rows);
// Name|Sign|Value rows of the overview.
QStringList projectOverview(Connection& connection, const SqlStatement& rows);
