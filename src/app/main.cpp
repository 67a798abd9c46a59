#include "data/ProgramPaths.h"
#include "frame/DocumentEngine.h"
#include "shell/DialogPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>

namespace {

// LibreOffice is looked for at its usual place unless Config.ini names another one.
// A missing engine is not reported here: the frame says so when it first has a
// document to show.
void findDocumentEngine(const ProgramPaths& paths)
{
    const QSettings config(paths.configFile(), QSettings::IniFormat);
    DocumentEngine& engine = DocumentEngine::instance();
    engine.configure(config.value(QStringLiteral("Engine/ProgramFolder")).toString(), {});
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("墨川施工交底"));

    DialogPrompter prompter;
    Prompter::install(&prompter);
    findDocumentEngine(ProgramPaths::ofApplication());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("墨川施工交底管理软件V2.0"));
    auto* label = new QLabel(QStringLiteral("墨川施工交底管理软件"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 720);
    window.showMaximized();
    const int status = app.exec();
    Prompter::install(nullptr);
    return status;
}
