/*
 * Installs itself as a filter of every application event for as long as it lives, and reacts only
 * to a bare F1 pressed while a modal widget is active. It maps that window's object name to a
 * guide page through topicFor and calls the stored open callback with the page and the window;
 * every other event passes on untouched.
 */
#include "shell/HelpKey.h"

#include "common/CommandGuard.h"
#include "shell/HelpViewer.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

HelpKey::HelpKey(std::function<void(const QString&, QWidget*)> open, QObject* parent)
    : QObject(parent)
    , m_open(std::move(open))
{
    qApp->installEventFilter(this);
}

HelpKey::~HelpKey()
{
    qApp->removeEventFilter(this);
}

QString HelpKey::topicFor(const QWidget* window)
{
    static const QHash<QString, QString> topics{
        {QStringLiteral("FrmAutoJD"), QStringLiteral("generate.html")},
        {QStringLiteral("FrmJDStyles"), QStringLiteral("briefings.html#new")},
        {QStringLiteral("FrmFindIndex"), QStringLiteral("find.html")},
        {QStringLiteral("FrmGcInfo"), QStringLiteral("overview.html")},
        {QStringLiteral("FrmEditDoc"), QStringLiteral("library.html#edit")},
        {QStringLiteral("LibrarySettingsDialog"), QStringLiteral("team.html")},
        {QStringLiteral("PrintPreviewDialog"), QStringLiteral("print.html#preview")},
    };
    // An unknown name or no window gives an empty topic, which the open callback receives as the
    // contents page.
    return window ? topics.value(window->objectName()) : QString();
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* modal = QApplication::activeModalWidget();
    // The keypad flag is the only modifier allowed, so Shift+F1 or Ctrl+F1 pass on.
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) || !modal)
        return QObject::eventFilter(watched, event);
    // In the guide itself F1 leaves the page as it is.
    if (qobject_cast<HelpViewer*>(QApplication::activeWindow()))
        return QObject::eventFilter(watched, event);
    // A key press reaches the focus widget and then its parents: answer it once.
    if (watched != QApplication::focusWidget() && watched != modal && watched->isWidgetType())
        return false;
    runCommand([&] { m_open(topicFor(modal), modal); });
    // Returning true consumes the press, so the parents further up the chain never see it.
    return true;
}
