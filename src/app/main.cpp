#include "shell/Main.h"

#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "resources/Fonts.h"
#include "shell/CommandLine.h"
#include "shell/DialogPrompter.h"
#include "shell/HeadlessActions.h"
#include "shell/LibraryChoice.h"
#include "shell/PasswordKeyring.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "shell/VersionInfo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <cstdio>

namespace {

// LibreOffice is looked for at its usual place unless Config.ini names another one.
void findDocumentEngine(const ProgramPaths& paths)
{
    const QSettings config(paths.configFile(), QSettings::IniFormat);
    DocumentEngine::instance().configure(config.value(QStringLiteral("Engine/ProgramFolder")).toString(), {});
}

int answer(const CommandLine& line)
{
    const bool failed = line.action == CommandLine::Action::Error;
    QString text = line.text;
    if (line.action == CommandLine::Action::Version) {
        findDocumentEngine(ProgramPaths::ofApplication());
        text = VersionInfo::text(DocumentEngine::instance().programFolder());
    }
    const QByteArray bytes = text.toLocal8Bit() + (text.endsWith(u'\n') ? "" : "\n");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), failed ? stderr : stdout);
    return failed ? CommandLine::WrongCommand : CommandLine::Success;
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The check needs fonts and paints a page: a GUI application, on no screen at all.
[[noreturn]] void checkInstallation(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    Fonts::installSubstitutions();
    const ProgramPaths paths = ProgramPaths::ofApplication();
    findDocumentEngine(paths);
    // A profile of its own: a window of the program may be running on the user's.
    try {
        DocumentEngine::instance().useProcessProfile();
    } catch (const AppError&) {
        // The user's profile is used then, as the window would.
    }
    const int status = HeadlessActions::selfCheck(paths);
    ProcessTempFolder::removeOfProcess();
    DocumentEngine::endProcess(status);
}

int runWithoutWindow(int argc, char* argv[])
{
    const CommandLine line = CommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
    if (line.action == CommandLine::Action::SelfCheck)
        checkInstallation(argc, argv);
    const QCoreApplication app(argc, argv);
    int status = 0;
    if (line.action == CommandLine::Action::ExportPdf)
        status = HeadlessActions::exportPdf(line);
    else if (line.action == CommandLine::Action::ExportDocx)
        status = HeadlessActions::exportDocx(line);
    else
        return answer(line);
    ProcessTempFolder::removeOfProcess();
    return status;
}

// True when Qt would find no display to draw on (Qt's own -platform option may name one).
bool lacksDisplay(const QStringList& arguments)
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return false;
    }
    return !arguments.contains(QLatin1String("-platform")) &&
           !arguments.contains(QLatin1String("--platform"));
}

// Without a display QApplication cannot start at all: a wrong command line is then
// answered before it tries.
bool isWrongWithoutDisplay(const QStringList& arguments)
{
    return lacksDisplay(arguments) &&
           CommandLine::parse(arguments, QDir::currentPath()).action == CommandLine::Action::Error;
}

// Said in place of Qt's English abort when windows are asked for where none can be shown.
int noDisplay()
{
    const QByteArray text =
        QStringLiteral("没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），无法打开程序窗口。\n"
                       "请在图形桌面中启动；不需要窗口的命令（检查安装、导出）见 --help。\n")
            .toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return CommandLine::Failed;
}

// The program from start to the end of its event loop. When it returns, every window
// has closed and stored what it holds, and every object of the program is gone.
int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The command line without Qt's own options, which QApplication has taken.
    const CommandLine line = CommandLine::parse(QApplication::arguments(), QDir::currentPath());
    if (line.action != CommandLine::Action::Run)
        return answer(line);
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.mochuan.briefing"));
    Startup::configure(app);
    DialogPrompter prompter;
    Prompter::install(&prompter);
    const ProgramPaths paths = ProgramPaths::ofApplication();
    // A library that cannot be copied is said now; the windows then report what is missing.
    try {
        paths.prepareUserFiles();
    } catch (const AppError& error) {
        Prompter::current().error(QString(), error.message());
    }

    // The engine starts while the splash shows; the main window says when it cannot.
    findDocumentEngine(paths);
    DocumentEngine::instance().startInBackground();
    const QPointer<TFrmSplash> splash = new TFrmSplash;
    splash->setFont(Fonts::main());
    splash->showAndWait();

    TFrmMain window(paths);
    delete splash;

    window.showMaximized();
    // Before any project opens: a server's password prompt then has the main window
    // as its owner.
    LibraryChoice::applyAtStart(paths, PasswordKeyring::program());
    window.openProjectFiles(line.files);
    const int status = app.exec();
    Prompter::install(nullptr);
    ProcessTempFolder::removeOfProcess();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // --help, --version, the check and the exports run without a window, so also where
    // there is no display.
    const QStringList arguments = argumentsOf(argc, argv);
    if (CommandLine::runsWithoutWindow(arguments) || isWrongWithoutDisplay(arguments))
        return runWithoutWindow(argc, argv);
    if (lacksDisplay(arguments))
        return noDisplay();
    // Not a return: LibreOffice's own exit handlers hang the process once it has
    // shown documents with pictures.
    DocumentEngine::endProcess(run(argc, argv));
}
