#pragma once

#include <QString>

// Every fixed file of the program, below the program folder, and the names of the
// temporary files. Each name is spelled here once; the SYS folder is always written in
// upper case.
class ProgramPaths {
public:
    // folder: the program folder; "/" is appended when missing.
    explicit ProgramPaths(const QString& folder);
    // The folder of the running executable.
    static ProgramPaths ofApplication();

    const QString& folder() const { return m_folder; }

    QString libraryDatabase() const; // Data/JDInfo.qdf
    QString projectTemplate() const; // Data/JDTemplet.qdf
    QString sysFolder() const;       // SYS/
    // Temporary files live in this process's own folder (ProcessTempFolder), never in
    // SYS, so that two running instances never share one. These throw AppError when
    // that folder cannot be made.
    QString tempDocument(int number) const; // Temp<number>.dat, one per project window
    QString editTempFile() const;           // Temp.JD
    QString materialInsertFile() const;     // Temp.Mte
    QString styleCopy() const;              // Temp.qdf
    QString referenceDocument() const;      // Source/技术交底内容.pdf
    QString configFile() const;             // Config.ini
    QString recentFilesList() const;        // Info.SYS

private:
    QString path(const QString& relative) const { return m_folder + relative; }

    QString m_folder;
};
