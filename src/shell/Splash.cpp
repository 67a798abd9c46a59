/*
 * Builds a frameless 480 × 260 splash centred on the primary screen's free area, with its picture
 * scaled to that size. showAndWait runs a local event loop that ends on whichever comes first: the
 * single-shot timer, the closed signal from closeEvent, or the widget's destruction. When the
 * document engine is starting in the background, its start callback schedules one more quit, so
 * the splash stays up at least minimumShown milliseconds.
 */
#include "shell/Splash.h"

#include "frame/DocumentEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr qint64 minimumShown = 1000; // milliseconds

} // namespace

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(480, 260);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(QIcon(QStringLiteral(":/pictures/splash.svg")).pixmap(size()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // One shot of 2500 ms is the longest the splash waits when nothing else ends it.
    Timer1.setInterval(2500);
    Timer1.setSingleShot(true);
}

// Closed early, the splash ends the wait; it is deleted once the wait is over.
void TFrmSplash::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void TFrmSplash::showAndWait()
{
    QEventLoop wait;
    connect(&Timer1, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(this, &TFrmSplash::closed, &wait, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
    show();
    if (!isVisible())
        return; // closed while it was being shown
    Timer1.start();
    QElapsedTimer seen;
    seen.start();
    DocumentEngine& engine = DocumentEngine::instance();
    if (engine.wasStartedInBackground()) {
        engine.whenStarted(&wait, [&wait, &seen] {
            // The remaining time is clamped at zero: if the engine starts after 300 ms on screen,
            // the loop quits 700 ms later; if it starts after 1500 ms, it quits at once.
            QTimer::singleShot(qMax(qint64(0), minimumShown - seen.elapsed()), &wait, &QEventLoop::quit);
        });
    }
    wait.exec();
}
