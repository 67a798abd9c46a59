/*
 * Builds a throw-away program folder with Data, SYS and Source subfolders and fresh copies of the
 * built library database and project template. newProject gives each test a project file copied
 * from that template.
 */
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>

ProgramPaths builtProgram()
{
    return ProgramPaths(QStringLiteral(BRIEFING_PROGRAM_DIR));
}

TempProgramFolder::TempProgramFolder()
    : m_paths(m_dir.path())
{
    const ProgramPaths built = builtProgram();
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("Data"));
    root.mkpath(QStringLiteral("SYS"));
    root.mkpath(QStringLiteral("Source"));
    QFile::copy(built.libraryDatabase(), m_paths.libraryDatabase());
    QFile::copy(built.projectTemplate(), m_paths.projectTemplate());
}

QString TempProgramFolder::newProject(const QString& name) const
{
    const QString path = filePath(name);
    // QFile::copy does not overwrite an existing file, so an earlier project of the same name is
    // removed first.
    QFile::remove(path);
    QFile::copy(m_paths.projectTemplate(), path);
    return path;
}
