#pragma once

#include "data/ProgramPaths.h"
#include "data/ProjectLock.h"
#include "shell/OfficeSettings.h"
#include "shell/ProjectFolderExport.h"
#include "shell/RecentFiles.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class OfficeDocument;
class ProjectLocation;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TFrmChild;

// The MDI main window: its menus and toolbar, the project command group, the file
// commands, the recent-files and open-window lists and the Office display switches.
// Commands on a project are forwarded to the active project window.
class TFrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrmMain(const ProgramPaths& paths, QWidget* parent = nullptr);
    ~TFrmMain() override;

    QMdiArea* mdiArea() const { return m_mdi; }
    TFrmChild* activeProject() const;
    // The project windows in the order they were created.
    QList<TFrmChild*> projects() const;
    // The window that shows this project file, however the path is spelled (compared
    // by canonical path); nullptr when none does.
    QMdiSubWindow* windowShowing(const QString& path) const;
    // The MDI children, the active one first, then by recent activation.
    QList<QMdiSubWindow*> windowsInOrder() const;
    // The command group: enabled exactly while a project window exists.
    const QList<QAction*>& dxBarGroupMDI() const { return m_group; }
    void UpdateDocumentCommands();

    int OfficeMenuSetting() const { return m_officeMenuSetting; }
    int OfficeBarSetting() const { return m_officeBarSetting; }
    const QStringList& recentFiles() const { return m_recent.paths(); }
    const QStringList& openWindows() const { return m_windows; }
    // The window showing the reference document; nullptr while none is open.
    QWidget* referenceViewer() const { return m_referenceViewer; }
    // The window showing the user guide; nullptr while none is open.
    QWidget* helpViewer() const { return m_helpViewer; }
    // Shows the guide's topic ("generate.html#filter"; empty: the contents) in the one
    // guide window, above window when a modal window has the keyboard; tells the user
    // when the guide is missing.
    void showHelp(const QString& topic, QWidget* window = nullptr);

    // Opens each project as Open does (the command line's files); a missing file is
    // reported and the others still open.
    void openProjectFiles(const QStringList& paths);
    // Where New and Open start: the folder last used, at first the user's documents.
    QString projectFolder() const;

    void LoadRecentFiles();
    void SaveRecentFiles();
    // name: how a server project's entry is shown; empty keeps what the list knew.
    void AddRecentFile(const QString& path, const QString& name = {});

public slots:
    void dxBarNewFileClick();
    void dxBarOpenClick();
    void dxBarCloseClick();
    void dxBarSaveAsClick();
    void dxBarPageSetClick();
    void dxBarPreviewClick();
    void dxBarPrintClick();
    // The document shown in the active project window, as PDF or as a Word copy.
    void dxBarExportPdfClick();
    void dxBarSaveWordClick();
    void dxBarPringAllClick();
    void dxBarMRUFilesClick(const QString& path);
    void dxBarExitClick();
    void dxBarJdPdfClick();
    void dxBarOfficeMenuClick();
    void dxBarOfficeBarClick();
    // 资源 › 素材库设置: the local library file or a team library on a server.
    void dxBarLibrarySettingsClick();
    // 上传工程到服务器…, 打开服务器上的工程…, 下载到本机文件… (see ServerProjectCommands).
    void dxBarUploadProjectClick();
    void dxBarOpenServerProjectClick();
    void dxBarDownloadProjectClick();
    void MenHorizontalClick();
    void MenVerticalClick();
    void MenCascadeClick();
    void MenArrangeClick();
    void MenOpenFileItemClick(const QString& path);
    // 帮助 › 帮助 and F1: the user guide.
    void dxBarButton26Click();
    void dxBarAboutClick();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Command;
    void buildCommands();
    void reportEngineFailure();
    QAction* addCommand(QMenu* menu, const Command& command);
    void forward(void (TFrmChild::*handler)());
    // 导出为文件夹 / 导出为压缩包: the active project's briefings (the focused folder's) as Word files.
    void exportProjectFiles(ProjectFolderExport::Form form);
    // Activates the window showing the file, or opens one: read-only when the file
    // cannot be written, no lock file can be made beside it, or someone else has it open
    // (after asking; see ProjectLockPrompt). False when no window was opened.
    bool openProjectFile(const QString& path, int tag);
    bool activateWindowShowing(const QString& path);
    // Activates the window showing the server project, or opens one (its key stands for
    // its path in the window and recent-files lists).
    bool openServerProject(const ProjectLocation& location);
    // New and Save As never write over a project that is open here or elsewhere (by
    // anyone who honours its lock file). Takes lock on success.
    bool mayWriteProject(const QString& path, ProjectLock& lock);
    // Writes a project file at path from the project (Save As, a download), holding its lock.
    void writeProjectCopy(TFrmChild* project, const QString& path, const std::function<void()>& write);
    TFrmChild* createProjectWindow(const QString& path, int tag, std::unique_ptr<ProjectLock> lock,
                                   const QString& readOnlyReason);
    void projectLoaded(TFrmChild* project);
    void rememberProjectFolder(const QString& path);
    void LoadOfficeSettings();
    void rebuildRecentFilesMenu();
    void rebuildWindowMenu();
    // How the recent-files list and the window menu show an entry.
    QString entryName(const QString& path) const;
    bool askProjectsToClose();
    QString projectFilter() const;
    // The document shown in the active project window; tells the user and answers
    // nullptr when none is shown.
    OfficeDocument* documentToPrint() const;
    // The shown briefing's name, usable as a file name.
    QString shownDocumentName() const;
    QString exportFolder() const;
    // A guide shown above a modal dialog comes back to this window when the dialog ends.
    void returnHelpWhenClosed(QWidget* owner);

    ProgramPaths m_paths;
    QMdiArea* m_mdi;
    QList<QAction*> m_group;
    OfficeSettings m_office;
    int m_officeMenuSetting = 0;
    int m_officeBarSetting = 0;
    RecentFiles m_recent;
    QStringList m_windows;
    QString m_saveDialogFolder;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QAction* m_exitSeparator = nullptr;
    QAction* m_windowSeparator = nullptr;
    QList<QAction*> m_recentEntries;
    QList<QAction*> m_windowEntries;
    QAction* m_officeMenu = nullptr;
    QAction* m_officeBar = nullptr;
    int m_openProjects = 0; // project windows not yet destroyed
    bool m_settingsLoaded = false;
    bool m_exitAgreed = false;
    QPointer<QWidget> m_referenceViewer;
    QPointer<QWidget> m_helpViewer;
};
