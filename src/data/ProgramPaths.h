#pragma once

#include <QString>

// Every fixed file of the program and the names of the temporary files. Each name is
// spelled here once; the SYS folder is always written in upper case.
//
// Two layouts. Portable: everything lives below the program folder, as the build lays
// it out. Per-user (an installed program): the bundled library, project template and
// guide are read from a share folder that is never written; the user's library copy
// lives in the user's data folder, Config.ini and Info.SYS in the user's config folder.
class ProgramPaths {
public:
    // The user's own folders for the per-user layout.
    struct UserFolders {
        QString data;   // the library copy (JDInfo.qdf)
        QString config; // Config.ini and Info.SYS

        // ~/.local/share/briefing and ~/.config/briefing (or what XDG_* say). Named
        // after the program, not the process, so the rendering worker agrees.
        static UserFolders standard();
    };

    // The portable layout below folder; "/" is appended when missing.
    explicit ProgramPaths(const QString& folder);
    // The per-user layout: bundled files below share.
    ProgramPaths(const QString& folder, const QString& share, const UserFolders& user);

    // The layout a program in programFolder uses. Per-user when the installed share
    // folder "<programFolder>/../share/briefing/" holds the marker file (its bundled
    // files are then read from there), when the program folder holds the marker, or
    // when the program folder cannot be written; otherwise portable.
    static ProgramPaths forProgram(const QString& programFolder, const UserFolders& user);
    // forProgram for the running executable and the user's standard folders.
    static ProgramPaths ofApplication();
    // The marker's file name.
    static QString markerName();

    const QString& folder() const { return m_folder; }
    bool isPerUser() const { return m_perUser; }
    // Where the bundled read-only files are: the program folder when portable.
    const QString& shareFolder() const { return m_share; }

    QString libraryDatabase() const; // the library in use: Data/JDInfo.qdf, or the user's copy
    QString bundledLibrary() const;  // the library as shipped; the same file when portable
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
    QString userGuide() const;              // help/index.html, the user guide's first page
    QString configFile() const;             // Config.ini
    QString recentFilesList() const;        // Info.SYS

    // Per-user layout: makes the user's folders and, when the user has no library yet,
    // copies the bundled one there (whole or not at all). A library already there is
    // kept as it is. Nothing to do when portable. Throws AppError when a folder cannot
    // be made or the copy fails; the next call tries again.
    void prepareUserFiles() const;

private:
    QString m_folder;
    QString m_share;
    QString m_data;   // the folder of the library in use
    QString m_config; // the folder of Config.ini and Info.SYS
    bool m_perUser = false;
};
