#include "shell/Main.h"

#include "data/ProcessTempFolder.h"
#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "resources/Fonts.h"
#include "shell/DialogPrompter.h"
#include "shell/Splash.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>

namespace {

// LibreOffice is looked for at its usual place unless Config.ini names another one.
// A missing engine is not reported here: the frame says so when it first has a
// document to show.
void findDocumentEngine(const ProgramPaths& paths)
{
    const QSettings config(paths.configFile(), QSettings::IniFormat);
    DocumentEngine::instance().configure(config.value(QStringLiteral("Engine/ProgramFolder")).toString(), {});
}

// The program from start to the end of its event loop. When it returns, every window
// has closed and stored what it holds, and every object of the program is gone.
int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Startup::configure(app);
    DialogPrompter prompter;
    Prompter::install(&prompter);
    const ProgramPaths paths = ProgramPaths::ofApplication();

    const QPointer<TFrmSplash> splash = new TFrmSplash;
    splash->setFont(Fonts::main());
    splash->showAndWait();

    TFrmMain window(paths);
    findDocumentEngine(paths);
    delete splash;

    window.showMaximized();
    const int status = app.exec();
    Prompter::install(nullptr);
    ProcessTempFolder::removeOfProcess();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // Not a return: LibreOffice's own exit handlers hang the process once it has
    // shown documents with pictures.
    DocumentEngine::endProcess(run(argc, argv));
}
