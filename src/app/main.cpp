#include "shell/DialogPrompter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("墨川施工交底"));

    DialogPrompter prompter;
    Prompter::install(&prompter);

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
