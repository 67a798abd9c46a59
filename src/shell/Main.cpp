/*
 * The main window of the program. It builds the menus and the toolbar from command tables, holds
 * each project window in an MDI area, and sends each command either to one of its own handlers or,
 * through forward, to the active project window. A file opens in this order: activate a window
 * that already shows it, check the file with ensureOpenable, check that it can be written and ask
 * about its lock, then createProjectWindow. That method counts the window in m_openProjects and
 * undoes the count, the window-menu entry and the command states when the project is destroyed.
 * The recent list (m_recent) and the window list (m_windows) feed menus that are rebuilt from
 * scratch after each change. The Office menu and toolbar settings are loaded on first show and
 * applied to each project's frame when it loads.
 */
#include "shell/Main.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "data/ProjectFile.h"
#include "data/ProjectLocation.h"
#include "data/RecordTreeModel.h"
#include "frame/DocumentEngine.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/ShownDocument.h"
#include "print/PrintDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "project/PdfBookCommand.h"
#include "resources/Fonts.h"
#include "resources/Pictures.h"
#include "shell/About.h"
#include "shell/HelpKey.h"
#include "shell/HelpViewer.h"
#include "shell/LibrarySettingsDialog.h"
#include "shell/MdiArrange.h"
#include "shell/PasswordKeyring.h"
#include "shell/ProjectFileCopy.h"
#include "shell/ProjectLockPrompt.h"
#include "shell/ReferenceViewer.h"
#include "shell/ServerProjectCommands.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

namespace {

// Handed with projectSuffix to Prompter's open and save dialogs for project files.
const QString projectFileFilter = QStringLiteral("墨川施工交底文件(*.KXF)|*.KXF");
const QString projectSuffix = QStringLiteral("KXF");
// Shown after activateWindowShowing has already brought the existing window forward, so the user
// sees where the file is.
const QString alreadyOpenHere = QStringLiteral("此文件当前已打开,已为你激活此文件的窗口");
// Maximum pixel width of a path in the recent-files and window menus; numberedCaption elides the
// middle of longer paths to fit.
constexpr int captionWidth = 300; // pixels of a path shown in a menu
// Picture index meaning "no icon"; addCommand then leaves the action without an icon.
constexpr int noPicture = -1;

// A menu entry's hint is its caption without the "&": "另存为(&A)..." hints as "另存为(A)".
QString hintOf(QString caption)
{
    // Every '&' is removed, so a doubled "&&" in a caption vanishes entirely rather than becoming
    // one '&'.
    caption.remove(u'&');
    if (caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    return caption;
}

// (Root may write anywhere but on a read-only file system.) A folder that cannot be
// written (SQLite writes its journal there) is met by the project's lock file.
bool isWritableProject(const QString& path)
{
    // Only the file's own permission is checked here.
    return QFileInfo(path).isWritable();
}

// Builds "&N path" so that N is the mnemonic, and doubles '&' in the path so it shows literally.
// For example, 3 and "D:\a&b.KXF" give "&3 D:\a&&b.KXF". From 10 on, only the first digit becomes
// the mnemonic.
QString numberedCaption(int number, const QString& path, const QFontMetrics& metrics)
{
    QString shown = metrics.elidedText(path, Qt::ElideMiddle, captionWidth);
    shown.replace(u'&', QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(number).arg(shown);
}

} // namespace

// One row of a command table. name becomes the action's object name, which UpdateDocumentCommands
// matches against its changing set. picture is a Pictures index or noPicture. When group is set,
// the action is enabled only while a project is open. separatorBefore puts a separator above the
// entry.
struct TFrmMain::Command {
    const char* name;
    QString caption;
    QKeySequence key;
    int picture;
    bool group;
    bool separatorBefore;
    std::function<void()> handler;
};

// buildCommands must run before LoadRecentFiles, because rebuilding the recent menu inserts before
// m_exitSeparator in m_fileMenu. The UpdateDocumentCommands call that follows greys out the group,
// since m_openProjects is still zero.
TFrmMain::TFrmMain(const ProgramPaths& paths, QWidget* parent)
    : QMainWindow(parent)
    , m_paths(paths)
    , m_mdi(new QMdiArea(this))
    , m_office(paths.configFile())
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("墨川施工交底管理软件V2.0"));
    setFont(Fonts::main());
    setContextMenuPolicy(Qt::PreventContextMenu); // the bars cannot be customized
    m_mdi->setObjectName(QStringLiteral("ClientArea"));
    m_mdi->setBackground(QColor(144, 153, 174));
    setCentralWidget(m_mdi);
    buildCommands();
    // Another project window in front may be read-only where the last was not; the
    // commands wait for a project's load before they are first enabled.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        if (std::ranges::any_of(m_group, [](const QAction* action) { return action->isEnabled(); }))
            UpdateDocumentCommands();
    });
    // The HelpKey is parented to this window; it reports a topic and the window asking, which
    // showHelp uses to pick the help viewer's owner.
    new HelpKey([this](const QString& topic, QWidget* window) { showHelp(topic, window); }, this);
    LoadRecentFiles();
    UpdateDocumentCommands();
    // The callback runs once the document engine has started; reportEngineFailure then decides
    // whether there is anything to say.
    DocumentEngine::instance().whenStarted(this, [this] { reportEngineFailure(); });
}

// Said once, when the start in the background fails; frames then show why in place of
// a document instead of a message each time.
void TFrmMain::reportEngineFailure()
{
    // A failure of an engine started in the foreground is not reported here, and neither is an
    // empty failure text.
    const DocumentEngine& engine = DocumentEngine::instance();
    if (engine.wasStartedInBackground() && !engine.failure().isEmpty())
        Prompter::current().error(QString(), engine.failure());
}

TFrmMain::~TFrmMain()
{
    // Project windows tell this window when they go; they must go while it and its MDI
    // area are whole (left to the area's destructor, they would ask a half-destroyed area
    // for the active window). Each leaves the area's list first, as closing takes it out,
    // so that the area never names a window being destroyed; closed ones still waiting
    // for their deferred delete are no longer listed.
    m_mdi->setActiveSubWindow(nullptr);
    for (QMdiSubWindow* window : m_mdi->findChildren<QMdiSubWindow*>()) {
        if (m_mdi->subWindowList().contains(window))
            m_mdi->removeSubWindow(window);
        delete window;
    }
    // Deleted here, while the object is still a TFrmMain, rather than later by QObject's cleanup
    // of children, which would run after this class's members are gone.
    delete m_mdi;
}

// run turns a TFrmMain member into a handler wrapped in runCommand; forwardTo does the same for a
// TFrmChild member, which forward applies to the active project. Menu entries and toolbar buttons
// for the same command are separate QAction objects, and each one with the group flag enters
// m_group.
void TFrmMain::buildCommands()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("菜单栏"));
    // Keeps the bar inside this window instead of handing it to a platform-wide menu bar.
    bar->setNativeMenuBar(false);
    const auto run = [this](auto member) {
        return [this, member] { runCommand([this, member] { (this->*member)(); }); };
    };
    const auto forwardTo = [this](void (TFrmChild::*handler)()) {
        return [this, handler] { runCommand([this, handler] { forward(handler); }); };
    };

    // One command per row reads as the table it is.
    // clang-format off
    m_fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
    // Rows with group false (New, Open, Open Server Project) stay usable with no project open.
    for (const Command& command : std::initializer_list<Command>{
             {"dxBarNewFile", QStringLiteral("新建(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N), 0, false, false,
              run(&TFrmMain::dxBarNewFileClick)},
             {"dxBarOpen", QStringLiteral("打开(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O), 1, false, false,
              run(&TFrmMain::dxBarOpenClick)},
             {"dxBarClose", QStringLiteral("关闭(&C)"), {}, noPicture, true, false, run(&TFrmMain::dxBarCloseClick)},
             {"dxBarSave", QStringLiteral("保存(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S), noPicture, true, true,
              forwardTo(&TFrmChild::SaveNow)},
             {"dxBarSaveAs", QStringLiteral("另存为(&A)..."), {}, noPicture, true, false,
              run(&TFrmMain::dxBarSaveAsClick)},
             {"dxBarPageSet", QStringLiteral("页面设置(&U)"), {}, noPicture, true, true,
              run(&TFrmMain::dxBarPageSetClick)},
             {"dxBarPreview", QStringLiteral("打印预览(&V)"), {}, 2, true, false, run(&TFrmMain::dxBarPreviewClick)},
             {"dxBarPrint", QStringLiteral("打印(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P), 3, true, false,
              run(&TFrmMain::dxBarPrintClick)},
             {"dxBarExportPdf", QStringLiteral("导出PDF(&F)..."), {}, noPicture, true, false,
              run(&TFrmMain::dxBarExportPdfClick)},
             {"dxBarSaveWord", QStringLiteral("另存为Word文档(&W)..."), {}, noPicture, true, false,
              run(&TFrmMain::dxBarSaveWordClick)},
             {"dxBarExportBook", QStringLiteral("全部导出PDF(&B)..."), {}, noPicture, true, false,
              forwardTo(&TFrmChild::dxBarExportAllPdfClick)},
             {"dxBarExportFolder", QStringLiteral("导出为文件夹(&D)..."), {}, noPicture, true, false,
              [this] { runCommand([this] { exportProjectFiles(ProjectFolderExport::Form::folder); }); }},
             {"dxBarExportZip", QStringLiteral("导出为压缩包(&Z)..."), {}, noPicture, true, false,
              [this] { runCommand([this] { exportProjectFiles(ProjectFolderExport::Form::zip); }); }},
             {"dxBarUploadProject", QStringLiteral("上传工程到服务器(&T)..."), {}, noPicture, true, true,
              run(&TFrmMain::dxBarUploadProjectClick)},
             {"dxBarOpenServerProject", QStringLiteral("打开服务器上的工程(&R)..."), {}, noPicture, false, false,
              run(&TFrmMain::dxBarOpenServerProjectClick)},
             {"dxBarDownloadProject", QStringLiteral("下载到本机文件(&L)..."), {}, noPicture, true, false,
              run(&TFrmMain::dxBarDownloadProjectClick)},
         })
        addCommand(m_fileMenu, command);
    // The recent entries are inserted before m_exitSeparator, so they sit between these two
    // separators, above 退出.
    m_recentSeparator = m_fileMenu->addSeparator();
    m_exitSeparator = m_fileMenu->addSeparator();
    // Exit gets its shortcut through addCommand, which also adds the action to the window itself.
    addCommand(m_fileMenu, {"dxBarExit", QStringLiteral("退出(&X)"), QKeySequence(Qt::CTRL | Qt::Key_X), 8, false,
                            false, run(&TFrmMain::dxBarExitClick)});

    // Most edit commands act on the active project window through forwardTo.
    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    for (const Command& command : std::initializer_list<Command>{
             {"dxBarAddDir", QStringLiteral("新建文件夹(&I)"), {}, 16, true, false,
              forwardTo(&TFrmChild::dxBarAddDirClick)},
             {"dxBarAddDirChild", QStringLiteral("新建子文件夹(&C)"), {}, noPicture, true, false,
              forwardTo(&TFrmChild::dxBarAddDirChildClick)},
             {"dxBarAutoJD", QStringLiteral("自动生成交底(&A)"), {}, 14, true, true,
              forwardTo(&TFrmChild::dxBarAutoJDClick)},
             {"dxBarNewJDMenu", QStringLiteral("新建空白交底(&N)"), {}, 15, true, false,
              forwardTo(&TFrmChild::dxBarNewJDClick)},
             {"dxBarDelJd", QStringLiteral("删除(&D)"), {}, noPicture, true, true,
              forwardTo(&TFrmChild::dxBarDelDocClick)},
             {"dxBarReNameJD", QStringLiteral("重命名(&R)"), {}, noPicture, true, false,
              forwardTo(&TFrmChild::dxBarReNameDocClick)},
             {"dxBarFindJd", QStringLiteral("查找(&F)"), {}, 10, true, true, forwardTo(&TFrmChild::dxBarFindDocClick)},
             {"dxBarPringAll", QStringLiteral("全部打印(&P)"), {}, noPicture, true, false,
              run(&TFrmMain::dxBarPringAllClick)},
             {"dxBarGcInfo", QStringLiteral("工程概况(&I)"), {}, 9, true, true, forwardTo(&TFrmChild::dxBarGcInfoClick)},
         })
        addCommand(edit, command);

    QMenu* resources = bar->addMenu(QStringLiteral("资源(&S)"));
    addCommand(resources, {"dxBarJdPdf", QStringLiteral("技术交底内容(&C)"), {}, noPicture, false, false,
                           run(&TFrmMain::dxBarJdPdfClick)});
    // m_officeMenu and m_officeBar are kept to read and set their checked state; they become
    // checkable just below.
    m_officeMenu = addCommand(resources, {"dxBarOfficeMenu", QStringLiteral("Office菜单(&M)"), {}, noPicture, false,
                                          true, run(&TFrmMain::dxBarOfficeMenuClick)});
    m_officeBar = addCommand(resources, {"dxBarOfficeBar", QStringLiteral("Office工具栏(&T)"), {}, noPicture, false,
                                         false, run(&TFrmMain::dxBarOfficeBarClick)});
    addCommand(resources, {"dxBarLibrarySettings", QStringLiteral("素材库设置(&L)..."), {}, noPicture, false, true,
                           run(&TFrmMain::dxBarLibrarySettingsClick)});
    m_officeMenu->setCheckable(true);
    m_officeBar->setCheckable(true);
    // The toolbar entry starts checked; LoadOfficeSettings replaces both states from the stored
    // settings on first show.
    m_officeBar->setChecked(true);

    // rebuildWindowMenu appends one entry per open project after m_windowSeparator, below the
    // arrange commands.
    m_windowMenu = bar->addMenu(QStringLiteral("窗口(&W)"));
    for (const Command& command : std::initializer_list<Command>{
             {"MenHorizontal", QStringLiteral("水平平铺(&H)"), {}, 5, false, false, run(&TFrmMain::MenHorizontalClick)},
             {"MenVertical", QStringLiteral("垂直平铺(&V)"), {}, 6, false, false, run(&TFrmMain::MenVerticalClick)},
             {"MenCascade", QStringLiteral("窗口层叠(&C)"), {}, 4, false, false, run(&TFrmMain::MenCascadeClick)},
             {"MenArrange", QStringLiteral("窗口重排(&A)"), {}, noPicture, false, false,
              run(&TFrmMain::MenArrangeClick)},
         })
        addCommand(m_windowMenu, command);
    m_windowSeparator = m_windowMenu->addSeparator();

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    QAction* guide = addCommand(help, {"dxBarButton26", QStringLiteral("帮助(&H)"), QKeySequence(Qt::Key_F1), noPicture,
                                       false, false, run(&TFrmMain::dxBarButton26Click)});
    // Also in the guide's own window and the reference document's.
    guide->setShortcutContext(Qt::ApplicationShortcut);
    addCommand(help, {"dxBarAbout", QStringLiteral("关于(&A)"), {}, noPicture, false, false,
                      run(&TFrmMain::dxBarAboutClick)});

    // Toolbar buttons are made here rather than by addCommand: they get no shortcut, are not added
    // to the window, and use the raw caption as tip. Their group flags still put them in m_group,
    // and dxBarButton21–23 are in the read-only set.
    QToolBar* tools = addToolBar(QStringLiteral("工具栏"));
    tools->setObjectName(QStringLiteral("工具栏"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->setIconSize(QSize(24, 24));
    for (const Command& command : std::initializer_list<Command>{
             {"dxBarButton1", QStringLiteral("新建"), {}, 0, false, false, run(&TFrmMain::dxBarNewFileClick)},
             {"dxBarButton2", QStringLiteral("打开"), {}, 1, false, false, run(&TFrmMain::dxBarOpenClick)},
             {"dxBarButton4", QStringLiteral("打印预览"), {}, 2, true, true, run(&TFrmMain::dxBarPreviewClick)},
             {"dxBarButton5", QStringLiteral("打印"), {}, 3, true, false, run(&TFrmMain::dxBarPrintClick)},
             {"dxBarButton21", QStringLiteral("自动生成交底"), {}, 14, true, true,
              forwardTo(&TFrmChild::dxBarAutoJDClick)},
             {"dxBarButton22", QStringLiteral("新建空白交底"), {}, 15, true, false,
              forwardTo(&TFrmChild::dxBarNewJDClick)},
             {"dxBarButton23", QStringLiteral("新建文件夹"), {}, 16, true, false,
              forwardTo(&TFrmChild::dxBarAddDirClick)},
             {"dxBarButton7", QStringLiteral("查找"), {}, 10, true, false, forwardTo(&TFrmChild::dxBarFindDocClick)},
             {"dxBarButton6", QStringLiteral("工程概况"), {}, 9, true, false, forwardTo(&TFrmChild::dxBarGcInfoClick)},
             {"dxBarButton11", QStringLiteral("退出"), {}, 8, false, true, run(&TFrmMain::dxBarExitClick)},
         }) {
        if (command.separatorBefore)
            tools->addSeparator();
        auto* action = new QAction(Pictures::icon(command.picture), command.caption, this);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setStatusTip(command.caption);
        action->setToolTip(command.caption);
        connect(action, &QAction::triggered, this, command.handler);
        if (command.group)
            m_group << action;
        tools->addAction(action);
    }
    // clang-format on
}

// Creates one menu action from a table row, enrols it in m_group when it is a group command, and
// returns it so callers can keep or adjust it.
QAction* TFrmMain::addCommand(QMenu* menu, const Command& command)
{
    if (command.separatorBefore)
        menu->addSeparator();
    auto* action = new QAction(command.caption, this);
    action->setObjectName(QString::fromLatin1(command.name));
    if (command.picture != noPicture)
        action->setIcon(Pictures::icon(command.picture));
    // The status bar shows the caption without the mnemonic marker or trailing dots.
    action->setStatusTip(hintOf(command.caption));
    if (!command.key.isEmpty())
        action->setShortcut(command.key);
    if (command.handler)
        connect(action, &QAction::triggered, this, command.handler);
    if (command.group)
        m_group << action;
    menu->addAction(action);
    // Shortcuts work even while the menu bar is not visible.
    addAction(action);
    return action;
}

// Falls back to the last window in activation history, which is the most recently activated one,
// when the area reports no active subwindow. So commands still reach a project while another
// top-level window has focus. Returns null when no windows exist or the widget is not a TFrmChild.
TFrmChild* TFrmMain::activeProject() const
{
    QMdiSubWindow* window = m_mdi->activeSubWindow();
    if (!window) {
        const QList<QMdiSubWindow*> all = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
        window = all.isEmpty() ? nullptr : all.last();
    }
    return window ? qobject_cast<TFrmChild*>(window->widget()) : nullptr;
}

// Activation history lists the oldest first; reversing it puts the most recently activated window
// first.
QList<QMdiSubWindow*> TFrmMain::windowsInOrder() const
{
    QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

// Creation order, keeping only subwindows that hold a project window.
QList<TFrmChild*> TFrmMain::projects() const
{
    QList<TFrmChild*> all;
    for (QMdiSubWindow* window : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (auto* project = qobject_cast<TFrmChild*>(window->widget()))
            all << project;
    }
    return all;
}

// The export covers the folder picked by PdfBookCommand::scopeOf from the tree's current row. A
// local project exports from its file path. A server project exports through its open connection
// and statements, under its name or "工程<id>" when it has none, for example "工程42".
void TFrmMain::exportProjectFiles(ProjectFolderExport::Form form)
{
    TFrmChild* project = activeProject();
    if (!project || !project->project().isOpen())
        return; // the project is not loaded yet
    // The export reads the stored project: what was typed goes there first.
    project->SaveShownBriefing();
    const qint64 folder =
        PdfBookCommand::scopeOf(project->indexModel(), project->indexTree()->currentIndex()).folderId;
    const ProjectLocation& location = project->location();
    if (!location.isServerProject()) {
        ProjectFolderExport::run(this, location.filePath(), folder, form, Prompter::current());
        return;
    }
    Project& open = project->project();
    const QString name = location.projectName().isEmpty() ? QStringLiteral("工程%1").arg(location.projectId())
                                                          : location.projectName();
    ProjectFolderExport::run(this, open.connection(), open.indexStatement(), open.overviewStatement(), name,
                             folder, form, Prompter::current());
}

// Does nothing when no project window exists.
void TFrmMain::forward(void (TFrmChild::*handler)())
{
    if (TFrmChild* project = activeProject())
        (project->*handler)();
}

// Each group action is enabled only while at least one project is counted. Actions named in the
// changing set also need an active project that is not read-only. For example, with a read-only
// project active, dxBarSave is greyed out while dxBarPreview stays enabled.
void TFrmMain::UpdateDocumentCommands()
{
    // Commands that would change the project are greyed out while it is read-only,
    // rather than refused with a message after the click.
    static const QSet<QString> changing = {
        QStringLiteral("dxBarAddDir"),    QStringLiteral("dxBarAddDirChild"), QStringLiteral("dxBarAutoJD"),
        QStringLiteral("dxBarNewJDMenu"), QStringLiteral("dxBarDelJd"),       QStringLiteral("dxBarReNameJD"),
        QStringLiteral("dxBarSave"),      QStringLiteral("dxBarButton21"),    QStringLiteral("dxBarButton22"),
        QStringLiteral("dxBarButton23")};
    const TFrmChild* active = activeProject();
    const bool writable = active && !active->isReadOnly();
    for (QAction* action : std::as_const(m_group))
        action->setEnabled(m_openProjects > 0 && (writable || !changing.contains(action->objectName())));
}

// Returning to this window from another one may mean the active project's read-only state changed
// meanwhile.
bool TFrmMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        UpdateDocumentCommands();
    return QMainWindow::event(event);
}

// Runs after the base class shows the window; the flag keeps later shows, for example after a
// minimize, from reloading the settings.
void TFrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        LoadOfficeSettings();
    }
}

// Only the value 1 means on; any other stored value leaves the entry unchecked and the frames
// without that bar.
void TFrmMain::LoadOfficeSettings()
{
    m_office.load();
    // Otherwise the login name.
    if (!m_office.author().isEmpty())
        OfficeDocument::setAuthorName(m_office.author());
    m_officeMenuSetting = m_office.menu();
    m_officeBarSetting = m_office.bar();
    // The stored values are kept in m_officeMenuSetting and m_officeBarSetting, so projectLoaded
    // applies them to each project that loads later.
    m_officeMenu->setChecked(m_officeMenuSetting == 1);
    m_officeBar->setChecked(m_officeBarSetting == 1);
}

// The value is read back from m_office after setting it, so the remembered setting matches what
// was stored. Only the active project's frame changes now; other open projects keep their current
// state.
void TFrmMain::dxBarOfficeMenuClick()
{
    const bool pressed = m_officeMenu->isChecked();
    m_office.setMenu(pressed ? 1 : 0);
    m_officeMenuSetting = m_office.menu();
    if (TFrmChild* project = activeProject())
        project->documentPane().frame().setMenubar(pressed);
}

// The open project windows follow the library through LibrarySource.
void TFrmMain::dxBarLibrarySettingsClick()
{
    // Modal; the dialog reads and saves the library settings itself.
    LibrarySettingsDialog dialog(m_paths, PasswordKeyring::program(), this);
    dialog.exec();
}

void TFrmMain::dxBarOfficeBarClick()
{
    const bool pressed = m_officeBar->isChecked();
    m_office.setBar(pressed ? 1 : 0);
    m_officeBarSetting = m_office.bar();
    if (TFrmChild* project = activeProject())
        project->documentPane().frame().setToolbars(pressed);
}

// When m_exitAgreed is already set, the question is skipped. Otherwise an empty program asks once,
// and with open projects each project is asked. The recent list is saved only after the close is
// agreed.
void TFrmMain::closeEvent(QCloseEvent* event)
{
    if (!m_exitAgreed) {
        const bool agreed =
            projects().isEmpty()
                ? Prompter::current().question(QStringLiteral("提示"),
                                               QStringLiteral("你真的要退出\"墨川施工交底管理软件\"吗？"))
                : askProjectsToClose();
        if (!agreed) {
            event->ignore();
            return;
        }
    }
    runCommand([this] { SaveRecentFiles(); });
    event->accept();
}

// Every project window answers its own question first, in the order of the MDI
// children; the first No keeps them all.
bool TFrmMain::askProjectsToClose()
{
    QList<TFrmChild*> open;
    for (QMdiSubWindow* window : windowsInOrder()) {
        if (auto* project = qobject_cast<TFrmChild*>(window->widget()))
            open << project;
    }
    for (TFrmChild* project : open) {
        if (!project->FormCloseQuery())
            return false;
    }
    for (TFrmChild* project : open) {
        project->closeAgreed();
        project->parentWidget()->close();
    }
    return true;
}

void TFrmMain::dxBarExitClick()
{
    close();
}

// Windows are searched with the most recently activated first, and the first project with the same
// key wins. Returns null when none matches.
QMdiSubWindow* TFrmMain::windowShowing(const QString& path) const
{
    // A server project is named by its key wherever a path would be.
    const QString key =
        ServerProjectCommands::isServerEntry(path) ? path : ProjectLocation::ofFile(path).key();
    for (QMdiSubWindow* window : windowsInOrder()) {
        const auto* project = qobject_cast<const TFrmChild*>(window->widget());
        if (project && project->project().key() == key)
            return window;
    }
    return nullptr;
}

bool TFrmMain::activateWindowShowing(const QString& path)
{
    QMdiSubWindow* window = windowShowing(path);
    if (!window)
        return false;
    // show() brings back a hidden subwindow before it is made active.
    window->show();
    m_mdi->setActiveSubWindow(window);
    return true;
}

// Returns true only when a new window was created, which is when callers add the path to the
// recent list. An already open path, a refused file or a declined lock prompt return false after
// their own message.
bool TFrmMain::openProjectFile(const QString& path, int tag)
{
    if (activateWindowShowing(path)) {
        Prompter::current().information(QStringLiteral("提示"), alreadyOpenHere);
        return false;
    }
    // No window, lock or file is made for a path that holds no project.
    try {
        ProjectFile::ensureOpenable(path);
    } catch (const AppError& refusal) {
        Prompter::current().error(QStringLiteral("提示"), refusal.message(), refusal.detail());
        return false;
    }
    QString reason;
    // For a file that cannot be written, the lock object is dropped and the window gets no lock.
    // Otherwise ProjectLockPrompt may still open the file read-only with a reason.
    auto lock = std::make_unique<ProjectLock>(path);
    if (!isWritableProject(path)) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral("工程文件“%1”是只读的，将以只读方式打开，修改不会保存。").arg(path));
        reason = QStringLiteral("此工程文件是只读的，修改不会保存。");
        lock.reset(); // no one can write it: nothing to guard
    } else {
        const ProjectLockPrompt::Opening opening = ProjectLockPrompt::open(path, *lock);
        if (!opening.open)
            return false;
        reason = opening.readOnlyReason;
    }
    createProjectWindow(path, tag, std::move(lock), reason);
    return true;
}

// Refuses to overwrite a path that is open in this program before asking about other holders of
// the lock. An empty refusal means the write may go ahead.
bool TFrmMain::mayWriteProject(const QString& path, ProjectLock& lock)
{
    const QString refusal = windowShowing(path) ? QStringLiteral("“%1”已在本程序中打开，不能覆盖。").arg(path)
                                                : ProjectLockPrompt::refusalToWrite(path, lock);
    if (refusal.isEmpty())
        return true;
    Prompter::current().error(QStringLiteral("提示"), refusal);
    return false;
}

// A lock that is not actually held is not handed to the project; it is destroyed when this
// function returns. The destroyed handler captures the path and removes the first case-insensitive
// match from m_windows, then refreshes the window menu and the commands.
TFrmChild* TFrmMain::createProjectWindow(const QString& path, int tag, std::unique_ptr<ProjectLock> lock,
                                         const QString& readOnlyReason)
{
    auto* project = new TFrmChild(m_paths);
    if (!readOnlyReason.isEmpty())
        project->setReadOnly(readOnlyReason);
    project->setWindowIcon(Pictures::icon(15));
    project->setLocation(ServerProjectCommands::locationOf(path));
    project->Tag = tag;
    // The lock lives as long as the project: released when its window is destroyed.
    if (lock && lock->isLocked())
        project->project().setLock(std::move(lock));
    QMdiSubWindow* window = m_mdi->addSubWindow(project);
    connect(project, &TFrmChild::loaded, this, [this, project] { projectLoaded(project); });
    connect(project, &TFrmChild::readOnlyChanged, this, &TFrmMain::UpdateDocumentCommands);
    // Counted now, but group commands stay greyed out until projectLoaded or a window activation
    // calls UpdateDocumentCommands.
    ++m_openProjects;
    connect(project, &QObject::destroyed, this, [this, path] {
        --m_openProjects;
        const qsizetype entry = indexIgnoringCase(m_windows, path);
        if (entry >= 0)
            m_windows.removeAt(entry);
        rebuildWindowMenu();
        UpdateDocumentCommands();
    });
    window->showMaximized();
    return project;
}

// A server project gets its title and recent-list name here, because the name is known only once
// it is open. The recent list is saved only when setName reports a change. Every project then gets
// the remembered Office menu and toolbar state.
void TFrmMain::projectLoaded(TFrmChild* project)
{
    // A server project's name is known once it is open; the recent list keeps it.
    const ProjectLocation& location = project->project().location();
    if (location.isServerProject()) {
        project->setWindowTitle(location.display());
        if (m_recent.setName(location.key(), ServerProjectCommands::entryName(location)))
            runCommand([this] { SaveRecentFiles(); });
        rebuildRecentFilesMenu();
        rebuildWindowMenu();
    }
    UpdateDocumentCommands();
    project->documentPane().frame().setMenubar(m_officeMenuSetting == 1);
    project->documentPane().frame().setToolbars(m_officeBarSetting == 1);
}

// Tries three places in turn: the last project folder stored in the config file if it is still a
// folder, then the Documents folder, then the home folder.
QString TFrmMain::projectFolder() const
{
    const QString last = QSettings(m_paths.configFile(), QSettings::IniFormat)
                             .value(QStringLiteral("Folders/Projects"))
                             .toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Stores the folder of the chosen file, not the file itself.
void TFrmMain::rememberProjectFolder(const QString& path)
{
    QSettings config(m_paths.configFile(), QSettings::IniFormat);
    config.setValue(QStringLiteral("Folders/Projects"), QFileInfo(path).absolutePath());
}

// Each path gets its own runCommand call, and each one that opens is added to the recent list.
void TFrmMain::openProjectFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        runCommand([&] {
            if (openProjectFile(path, 0))
                AddRecentFile(path);
        });
    }
}

// Nothing happens when the dialog is cancelled or the template file is missing. The lock is taken
// before the template is copied over the chosen path. The chosen start folder is kept in
// m_saveDialogFolder for Save As. Tag 2 marks the new window.
void TFrmMain::dxBarNewFileClick()
{
    m_saveDialogFolder = projectFolder();
    const QString path = Prompter::current().saveFile(
        {QStringLiteral("保存"), m_saveDialogFolder, projectFileFilter, projectSuffix});
    if (path.isEmpty() || !QFileInfo::exists(m_paths.projectTemplate()))
        return;
    auto lock = std::make_unique<ProjectLock>(path);
    if (!mayWriteProject(path, *lock))
        return;
    copyProjectFile(m_paths.projectTemplate(), path);
    rememberProjectFolder(path);
    createProjectWindow(path, 2, std::move(lock), {});
    AddRecentFile(path);
}

void TFrmMain::dxBarOpenClick()
{
    const QString path = Prompter::current().openFile(
        {QStringLiteral("打开"), projectFolder(), projectFileFilter, projectSuffix});
    if (path.isEmpty())
        return;
    rememberProjectFolder(path);
    if (openProjectFile(path, 0))
        AddRecentFile(path);
}

// Closes only the active subwindow; with none active, nothing happens.
void TFrmMain::dxBarCloseClick()
{
    if (QMdiSubWindow* window = m_mdi->activeSubWindow())
        window->close();
}

// m_saveDialogFolder is set only by New, so until then Save As starts in projectFolder().
void TFrmMain::dxBarSaveAsClick()
{
    TFrmChild* project = activeProject();
    if (!project)
        return;
    const QString path = Prompter::current().saveFile(
        {QStringLiteral("另存为"), m_saveDialogFolder.isEmpty() ? projectFolder() : m_saveDialogFolder,
         projectFileFilter, projectSuffix});
    if (path.isEmpty())
        return;
    writeProjectCopy(project, path, [&] { project->project().copyTo(path); });
}

// A server entry opens through openServerProject. A file path that no longer exists is reported
// and left in the list.
void TFrmMain::dxBarMRUFilesClick(const QString& path)
{
    if (ServerProjectCommands::isServerEntry(path)) {
        if (openServerProject(ServerProjectCommands::locationOf(path)))
            AddRecentFile(path);
        return;
    }
    if (!QFileInfo::exists(path)) {
        Prompter::current().error(QStringLiteral("询问"),
                                  QStringLiteral("文件：\n\r") + path +
                                      QStringLiteral("\n\r文件不存在,请重新检查后再试？"));
        return;
    }
    if (openProjectFile(path, 0))
        AddRecentFile(path);
}

// The location key stands in for a path both for the window lookup and as createProjectWindow's
// path.
bool TFrmMain::openServerProject(const ProjectLocation& location)
{
    const QString entry = location.key();
    if (activateWindowShowing(entry)) {
        Prompter::current().information(QStringLiteral("提示"), alreadyOpenHere);
        return false;
    }
    // No lock file: on a server, each briefing has its editor (see BriefingEditLock).
    createProjectWindow(entry, 0, nullptr, {});
    return true;
}

// A project already on a server is refused. Otherwise the shown briefing is saved before upload
// reads the local file.
void TFrmMain::dxBarUploadProjectClick()
{
    TFrmChild* project = activeProject();
    if (!project)
        return;
    if (project->project().location().isServer()) {
        Prompter::current().information(QStringLiteral("提示"), QStringLiteral("这个工程已经在服务器上。"));
        return;
    }
    // The upload holds what the user sees, the shown briefing's edits included.
    project->SaveShownBriefing();
    ServerProjectCommands::upload(this, project->project().location().filePath(),
                                  OfficeDocument::authorName());
}

void TFrmMain::dxBarOpenServerProjectClick()
{
    // An empty location means the choice was cancelled; the recent entry keeps the server
    // project's display name.
    const ProjectLocation location = ServerProjectCommands::choose(this);
    if (!location.isEmpty() && openServerProject(location))
        AddRecentFile(location.key(), ServerProjectCommands::entryName(location));
}

// Save As for a server project, offered under the project's name.
void TFrmMain::dxBarDownloadProjectClick()
{
    TFrmChild* project = activeProject();
    if (!project)
        return;
    const ProjectLocation location = project->project().location();
    // Only server projects download; a local file would just be a Save As.
    if (!location.isServerProject()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("这个工程是本机的工程文件，不需要下载。"));
        return;
    }
    const QString path = Prompter::current().saveFile({QStringLiteral("下载到本机文件"),
                                                       ServerProjectCommands::suggestedFile(location),
                                                       projectFileFilter, projectSuffix});
    if (path.isEmpty())
        return;
    writeProjectCopy(project, path, [&] {
        ServerProjectCommands::download(this, project->project().connection(), location, path);
    });
}

// The lock is a local object, so it is released when this function returns, after write()
// finishes.
void TFrmMain::writeProjectCopy(TFrmChild* project, const QString& path, const std::function<void()>& write)
{
    // Held while the copy is written, so no other instance opens it half made.
    ProjectLock lock(path);
    if (!mayWriteProject(path, lock))
        return;
    // The copy holds what the user sees, the shown briefing's edits included.
    project->SaveShownBriefing();
    write();
}

void TFrmMain::MenOpenFileItemClick(const QString& path)
{
    activateWindowShowing(path);
}

// The path is also appended to m_windows, so opening a project adds it to the window menu as well
// as the recent list.
void TFrmMain::AddRecentFile(const QString& path, const QString& name)
{
    m_recent.add(path, name);
    m_windows.append(path);
    rebuildRecentFilesMenu();
    rebuildWindowMenu();
    // Written at once, so that a crash does not forget the project just opened.
    runCommand([this] { SaveRecentFiles(); });
}

void TFrmMain::LoadRecentFiles()
{
    m_recent.load(m_paths.recentFilesList());
    rebuildRecentFilesMenu();
}

void TFrmMain::SaveRecentFiles()
{
    m_recent.save(m_paths.recentFilesList());
}

// All entries are deleted and rebuilt, numbered from 1. Each one stores its path as data and as
// status tip, and is placed above m_exitSeparator. The separator shows only when at least one
// entry exists.
void TFrmMain::rebuildRecentFilesMenu()
{
    qDeleteAll(m_recentEntries);
    m_recentEntries.clear();
    const QFontMetrics metrics(m_fileMenu->font());
    int number = 0;
    for (const QString& path : m_recent.paths()) {
        auto* entry = new QAction(numberedCaption(++number, entryName(path), metrics), this);
        entry->setObjectName(QStringLiteral("dxBarMRUFiles"));
        entry->setData(path);
        entry->setStatusTip(path);
        connect(entry, &QAction::triggered, this,
                [this, path] { runCommand([&] { dxBarMRUFilesClick(path); }); });
        m_fileMenu->insertAction(m_exitSeparator, entry);
        m_recentEntries << entry;
    }
    m_recentSeparator->setVisible(!m_recentEntries.isEmpty());
}

// Rebuilt the same way from m_windows; choosing an entry only activates the window already showing
// that path.
void TFrmMain::rebuildWindowMenu()
{
    qDeleteAll(m_windowEntries);
    m_windowEntries.clear();
    const QFontMetrics metrics(m_windowMenu->font());
    int number = 0;
    for (const QString& path : std::as_const(m_windows)) {
        auto* entry = new QAction(numberedCaption(++number, entryName(path), metrics), this);
        entry->setObjectName(QStringLiteral("MenOpenFileItem"));
        entry->setData(path);
        connect(entry, &QAction::triggered, this,
                [this, path] { runCommand([&] { MenOpenFileItemClick(path); }); });
        m_windowMenu->addAction(entry);
        m_windowEntries << entry;
    }
    m_windowSeparator->setVisible(!m_windowEntries.isEmpty());
}

// A file path is shown as it is. A server entry takes the name of its open window when that window
// knows it, then the name stored in the recent list, and the raw key only when both are empty.
QString TFrmMain::entryName(const QString& path) const
{
    if (!ServerProjectCommands::isServerEntry(path))
        return path;
    if (const QMdiSubWindow* window = windowShowing(path)) {
        const auto* project = qobject_cast<const TFrmChild*>(window->widget());
        if (project && !project->project().location().projectName().isEmpty())
            return ServerProjectCommands::entryName(project->project().location());
    }
    const QString name = m_recent.nameOf(path);
    return name.isEmpty() ? path : name;
}

void TFrmMain::dxBarPageSetClick()
{
    TFrmChild* project = activeProject();
    if (project && project->documentPane().isDocumentShown())
        project->documentPane().frame().ShowDocumentDialog(5);
}

// Returns null after telling the user to pick a briefing when no project is active or no document
// is in sight.
OfficeDocument* TFrmMain::documentToPrint() const
{
    TFrmChild* project = activeProject();
    OfficeDocument* document = project ? project->documentPane().documentInSight() : nullptr;
    if (!document)
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("请先在工程目录中选择要打印的交底。"));
    return document;
}

// Falls back to "交底" when there is no record or the name is blank. Characters not allowed in file
// names become '_', so "A/B:c" gives "A_B_c".
QString TFrmMain::shownDocumentName() const
{
    const TFrmChild* project = activeProject();
    const auto& record = project ? project->shownDocument().record() : std::nullopt;
    QString name =
        record && !record->name.trimmed().isEmpty() ? record->name.trimmed() : QStringLiteral("交底");
    // A name is one file name, whatever it holds.
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\r\\n]")), QStringLiteral("_"));
    return name;
}

// A server project's location has no local file, so its exports start in the home folder.
QString TFrmMain::exportFolder() const
{
    // Beside the project file.
    const TFrmChild* project = activeProject();
    const QFileInfo file(project ? project->location().filePath() : QString());
    return file.isFile() ? file.absolutePath() : QDir::homePath();
}

void TFrmMain::dxBarPreviewClick()
{
    if (OfficeDocument* document = documentToPrint())
        PrintDocument::preview(*document, shownDocumentName(), this);
}

void TFrmMain::dxBarPrintClick()
{
    if (OfficeDocument* document = documentToPrint())
        PrintDocument::printWithDialog(*document, shownDocumentName(), this);
}

// ".pdf" is appended only when the chosen name has no suffix at all, so "report.v1" is kept as
// typed.
void TFrmMain::dxBarExportPdfClick()
{
    OfficeDocument* document = documentToPrint();
    if (!document)
        return;
    const QString path = Prompter::current().saveFile(
        {QStringLiteral("导出PDF"),
         QDir(exportFolder()).filePath(shownDocumentName() + QStringLiteral(".pdf")),
         QStringLiteral("PDF 文件|*.pdf"), QStringLiteral("pdf")});
    if (!path.isEmpty())
        document->exportPdf(QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".pdf") : path);
}

// Only doc or docx, in any letter case, is kept; "x.DOC" stays as it is, while "x.txt" becomes
// "x.txt.docx".
void TFrmMain::dxBarSaveWordClick()
{
    OfficeDocument* document = documentToPrint();
    if (!document)
        return;
    const QString path = Prompter::current().saveFile(
        {QStringLiteral("另存为Word文档"),
         QDir(exportFolder()).filePath(shownDocumentName() + QStringLiteral(".docx")),
         QStringLiteral("Word 文档|*.docx;*.doc"), QStringLiteral("docx")});
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    document->exportWord(suffix == QLatin1String("doc") || suffix == QLatin1String("docx")
                             ? path
                             : path + QStringLiteral(".docx"));
}

void TFrmMain::dxBarPringAllClick()
{
    // The active project window prints the focused folder, or all of it.
    forward(&TFrmChild::dxBarPrintDocClick);
}

// One viewer is reused while it exists. WA_DeleteOnClose frees it when the user closes it, and a
// later click makes a new one.
void TFrmMain::dxBarJdPdfClick()
{
    const QString guide = m_paths.referenceDocument();
    if (!QFileInfo::exists(guide)) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("没有找到\"施技术交底内容\"文件"));
        return;
    }
    // Our own window rather than the desktop's viewer, which may be missing (then
    // nothing would open and only standard error would say why).
    if (!m_referenceViewer) {
        auto* viewer = new ReferenceViewer(guide, this);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        m_referenceViewer = viewer;
    }
    m_referenceViewer->show();
    m_referenceViewer->raise();
    m_referenceViewer->activateWindow();
}

void TFrmMain::dxBarButton26Click()
{
    showHelp({});
}

// The viewer is reparented only when its owner changes, keeping its geometry across the move. An
// explicit topic, or a viewer not yet visible, gets showTopic, so pressing F1 again without a
// topic leaves an open viewer where it is.
void TFrmMain::showHelp(const QString& topic, QWidget* window)
{
    const QString guide = m_paths.userGuide();
    if (!QFileInfo::exists(guide)) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral("没有找到使用说明文件：\n%1\n\n程序的安装不完整，请重新安装本程序。")
                .arg(QDir::toNativeSeparators(guide)));
        return;
    }
    // Above a modal window the guide must be its child, or that window would block it;
    // when the modal window closes, the guide goes back to this one.
    QWidget* owner = window ? window : this;
    auto* viewer = qobject_cast<HelpViewer*>(m_helpViewer.data());
    const bool moves = !viewer || viewer->parentWidget() != owner;
    if (!viewer) {
        viewer = new HelpViewer(guide, owner);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        m_helpViewer = viewer;
    } else if (moves) {
        const QRect place = viewer->geometry();
        viewer->setParent(owner, Qt::Window);
        viewer->setGeometry(place);
    }
    if (moves)
        returnHelpWhenClosed(owner);
    if (!topic.isEmpty() || !viewer->isVisible())
        viewer->showTopic(topic);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

// Only dialogs are watched. When one finishes, the viewer goes back to this window unless it is
// already here. Reparenting hides a widget, so its visibility is restored afterwards along with
// its geometry.
void TFrmMain::returnHelpWhenClosed(QWidget* owner)
{
    auto* dialog = qobject_cast<QDialog*>(owner);
    if (!dialog)
        return;
    connect(dialog, &QDialog::finished, this, [this] {
        QWidget* viewer = m_helpViewer;
        if (!viewer || viewer->parentWidget() == this)
            return;
        const QRect place = viewer->geometry();
        const bool shown = viewer->isVisible();
        viewer->setParent(this, Qt::Window);
        viewer->setGeometry(place);
        viewer->setVisible(shown);
    });
}

void TFrmMain::MenHorizontalClick()
{
    MdiArrange::tileHorizontally(*m_mdi);
}

void TFrmMain::MenVerticalClick()
{
    MdiArrange::tileVertically(*m_mdi);
}

void TFrmMain::MenCascadeClick()
{
    // Cascading uses QMdiArea's own arrangement; the tiling and icon arranging above and below go
    // through MdiArrange.
    m_mdi->cascadeSubWindows();
}

void TFrmMain::MenArrangeClick()
{
    MdiArrange::arrangeIcons(*m_mdi);
}

void TFrmMain::dxBarAboutClick()
{
    // Modal, like the library settings dialog.
    TAboutBox about(this, m_paths);
    about.exec();
}
