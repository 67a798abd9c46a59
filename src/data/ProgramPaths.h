#pragma once

#include <QString>

// Every fixed file of the program, below the program folder. Each name is spelled
// here once; the SYS folder is always written in upper case.
class ProgramPaths {
public:
    // folder: the program folder; "/" is appended when missing.
    explicit ProgramPaths(const QString& folder);
    // The folder of the running executable.
    static ProgramPaths ofApplication();

    const QString& folder() const { return m_folder; }

    QString libraryDatabase() const;        // Data/JDInfo.qdf
    QString projectTemplate() const;        // Data/JDTemplet.qdf
    QString sysFolder() const;              // SYS/
    QString tempDocument(int number) const; // SYS/Temp<number>.dat, one per project window
    QString editTempFile() const;           // SYS/Temp.JD
    QString materialInsertFile() const;     // SYS/Temp.Mte
    QString styleCopy() const;              // SYS/Temp.qdf
    QString referenceDocument() const;      // Source/技术交底内容.pdf
    QString configFile() const;             // Config.ini
    QString recentFilesList() const;        // Info.SYS

private:
    QString path(const QString& relative) const { return m_folder + relative; }

    QString m_folder;
};
