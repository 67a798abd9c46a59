#pragma once

#include <QObject>
#include <functional>

class QWidget;

// F1 while a modal window has the keyboard (the generation dialog, the editing window,
// a message): the main window's shortcut cannot fire then, so this filter of the
// application's key presses opens the guide at the page for that window, above it.
class HelpKey : public QObject {
    Q_OBJECT

public:
    // open(topic, window) shows the guide's topic above window.
    explicit HelpKey(std::function<void(const QString&, QWidget*)> open, QObject* parent = nullptr);
    ~HelpKey() override;

    // The guide's page for a window, by its object name; empty for the contents page.
    static QString topicFor(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&, QWidget*)> m_open;
};
