#pragma once

#include <QString>
#include <QStringList>

// What a file dialog is asked for. An empty answer means the user cancelled.
struct FileRequest {
    QString title;
    QString directory; // or a file's path there, its name suggested
    QString filter;    // "description|pattern;pattern"
    QString defaultSuffix;
    // A check box shown with the file name, for a choice that goes with the file; none
    // when empty. optionChecked holds its state going in and the user's choice after.
    QString option = {};
    bool* optionChecked = nullptr;
};

// Every place where a person answers: message boxes, file dialogs, the name prompt
// and the password prompt. The application installs the real dialogs; tests install a scripted one.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A detail (a long list) is shown only on request.
    virtual void information(const QString& caption, const QString& text, const QString& detail = {}) = 0;
    // An empty caption is the general error box: captioned with the application title.
    // A detail (the driver's or the engine's own words) is shown only on request.
    virtual void error(const QString& caption, const QString& text, const QString& detail = {}) = 0;
    // Yes answers true.
    virtual bool question(const QString& caption, const QString& text) = 0;
    // A question with answers of its own (buttons, the first one the default): answers the
    // index of the one chosen; closing the box answers cancel, the index of the safe one.
    virtual int choose(const QString& caption, const QString& text, const QStringList& answers,
                       int cancel) = 0;
    virtual QString openFile(const FileRequest& request) = 0;
    virtual QString saveFile(const FileRequest& request) = 0;
    // OK answers true and leaves the typed text in text; otherwise text is untouched.
    virtual bool promptForName(const QString& caption, const QString& prompt, QString& text) = 0;
    // As promptForName, for a short name typed on one line (a project's name on a server).
    virtual bool promptForLine(const QString& caption, const QString& prompt, QString& text) = 0;
    // Asks for a password, typed without echo. OK answers true and leaves what was
    // typed in text; otherwise text is untouched.
    virtual bool promptForPassword(const QString& caption, const QString& prompt, QString& text) = 0;

    // The application's title, "墨川施工交底": the caption of the general error box and
    // of the program's own progress windows. Never appended to other windows' captions.
    static QString applicationTitle();

    // The prompter in use. Until one is installed, a console prompter that writes
    // messages to standard error and declines every question.
    static Prompter& current();
    // Does not take ownership; nullptr restores the console prompter.
    static void install(Prompter* prompter);
};
