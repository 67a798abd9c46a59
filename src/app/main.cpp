#include "shell/Main.h"

#include "common/AppError.h"
#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "resources/Fonts.h"
#include "shell/CommandLine.h"
#include "shell/DialogPrompter.h"
#include "shell/LibraryChoice.h"
#include "shell/PasswordKeyring.h"
#include "shell/Splash.h"
#include "shell/Startup.h"
#include "shell/VersionInfo.h"

#include <QApplication>
#include <QDir>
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
    return failed ? 2 : 0;
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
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
    // --help and --version answer without a window, so also where there is no display.
    if (CommandLine::asksOnlyForText(argumentsOf(argc, argv))) {
        const QCoreApplication app(argc, argv);
        return answer(CommandLine::parse(QCoreApplication::arguments(), QDir::currentPath()));
    }
    // Not a return: LibreOffice's own exit handlers hang the process once it has
    // shown documents with pictures.
    DocumentEngine::endProcess(run(argc, argv));
}
