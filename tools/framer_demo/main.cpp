// Developer tool: opens a Word file in a window with the document frame, to try the
// frame by hand. Usage: framer_demo FILE
#include "common/CommandGuard.h"
#include "frame/DocumentEngine.h"
#include "frame/FramerControl.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>

namespace {

int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("文档框架试用"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: framer_demo FILE\n";
        return 2;
    }
    QMainWindow window;
    auto* frame = new TFramerControl(&window);
    frame->setMenubar(true);
    window.setCentralWidget(frame);
    window.resize(1000, 760);
    window.setWindowTitle(arguments.at(1));
    window.show();
    runCommand([&] { frame->OpenDocument(arguments.at(1)); });
    frame->setFocus();
    // The status bar follows the document's modified state.
    QTimer status;
    QObject::connect(&status, &QTimer::timeout, &window, [&] {
        window.statusBar()->showMessage(frame->DocumentModified() ? QStringLiteral("已修改")
                                                                  : QStringLiteral("未修改"));
    });
    status.start(500);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The end must not run LibreOffice's exit handlers (see DocumentEngine::endProcess).
    DocumentEngine::endProcess(run(argc, argv));
}
