// Shows Word files in a real document frame, edits them a little (a numbered list
// and a table), then quits the way the program does: the window closes, the event
// loop returns, the window goes, and the process ends through
// DocumentEngine::endProcess, or with --return by returning from main.
//
// Usage: show_documents [--return] [--grab FOLDER] FILE...
// Prints "profile PATH" (the engine's profile of this process), "shown N" for each
// document and "closed" when the window has gone; "not shown N" and exit code 3 when
// a document cannot be shown. --grab saves a picture of the top of each document.
#include "common/AppError.h"
#include "frame/DocumentEngine.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "support/Painted.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Waits for the engine's asynchronous work while the event loop runs.
bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The document on screen, its pages painted, then a list and a table typed in.
bool showAndEdit(TFramerControl& frame, const QString& file, const QString& grabFolder, int number)
{
    frame.OpenDocument(file);
    DocumentView* view = frame.view();
    if (!waitFor([&] { return darkPixels(view->viewport()->grab().toImage()) > 200; }))
        return false;
    view->setFocus();
    frame.document()->postCommand(".uno:GoToEndOfDoc");
    QTest::keyClick(view, Qt::Key_Return);
    frame.document()->postCommand(".uno:DefaultNumbering");
    QTest::keyClicks(view, "first");
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, "second");
    if (!waitFor([&] { return frame.document()->text().contains(QStringLiteral("second")); }))
        return false;
    frame.document()->insertTable(2, 3);
    // Scrolling paints the rest of the pages, pictures included.
    for (int step = 0; step < 40; ++step) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + view->viewport()->height());
        view->viewport()->grab();
        QCoreApplication::processEvents();
    }
    if (!grabFolder.isEmpty()) {
        view->verticalScrollBar()->setValue(0);
        view->viewport()->grab().save(QDir(grabFolder).filePath(QStringLiteral("shown-%1.png").arg(number)));
    }
    return true;
}

bool plainReturn = false;

int run(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList files = QApplication::arguments().mid(1);
    plainReturn = files.removeAll(QStringLiteral("--return")) > 0;
    QString grabFolder;
    if (const qsizetype at = files.indexOf(QStringLiteral("--grab")); at >= 0 && at + 1 < files.size()) {
        grabFolder = files.at(at + 1);
        files.remove(at, 2);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: show_documents [--return] [--grab FOLDER] FILE...\n");
        return 2;
    }
    DocumentEngine::instance().useProcessProfile();
    std::printf("profile %s\n", qPrintable(DocumentEngine::instance().profileFolder()));

    auto window = std::make_unique<QMainWindow>();
    auto* frame = new TFramerControl(window.get());
    window->setCentralWidget(frame);
    window->resize(900, 700);
    window->show();
    for (int i = 0; i < files.size(); ++i) {
        try {
            if (!showAndEdit(*frame, files.at(i), grabFolder, i + 1))
                throw AppError(QStringLiteral("timed out"));
        } catch (const AppError& error) {
            std::printf("not shown %d\n", i + 1);
            std::fprintf(stderr, "%s: %s\n", qPrintable(files.at(i)), qPrintable(error.message()));
            return 3;
        }
        std::printf("shown %d\n", i + 1);
        std::fflush(stdout);
    }
    // As the main window's exit does: the last window closes, the loop ends.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    const int status = QApplication::exec();
    window.reset();
    std::printf("closed\n");
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    const int status = run(argc, argv);
    if (plainReturn)
        return status;
    DocumentEngine::endProcess(status);
}
