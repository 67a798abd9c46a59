#pragma once

#include "data/ProgramPaths.h"

#include <QDir>
#include <QFile>

// A program folder in dir with a copy of the built library and an empty SYS/.
inline ProgramPaths makeProgramFolder(const QString& dir)
{
    const ProgramPaths built(QStringLiteral(BRIEFING_PROGRAM_DIR));
    const ProgramPaths program(dir);
    QDir(dir).mkpath(QStringLiteral("Data"));
    QDir(dir).mkpath(QStringLiteral("SYS"));
    QFile::copy(built.libraryDatabase(), program.libraryDatabase());
    return program;
}
