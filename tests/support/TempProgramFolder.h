#pragma once

#include "data/ProgramPaths.h"

#include <QTemporaryDir>

// A throw-away program folder holding fresh copies of the bundled databases, so a
// test can change them freely.
class TempProgramFolder {
public:
    TempProgramFolder();

    bool isValid() const { return m_dir.isValid(); }
    const ProgramPaths& paths() const { return m_paths; }
    // A path inside the folder.
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // A new project file: a copy of the project template.
    QString newProject(const QString& name = QStringLiteral("project.KXF")) const;

private:
    QTemporaryDir m_dir;
    ProgramPaths m_paths;
};

// The bundled databases and guide as the build made them, before any use.
ProgramPaths builtProgram();
