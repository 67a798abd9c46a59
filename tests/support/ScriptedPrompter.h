#pragma once

#include "common/Prompter.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

// Answers in place of a person, in the order the answers were queued, and records
// every call. Installs itself while it lives. A call that finds no queued answer gets
// No, Cancel or nothing and is noted; so is an answer that no call took: a test ends
// with verifyAllAnswered(), since either means the code asked other than expected.
class ScriptedPrompter final : public Prompter {
public:
    enum class Kind { Information, Error, Question, Choice, OpenFile, SaveFile, Name, Line, Password };
    struct Call {
        Kind kind;
        QString caption;
        QString text; // the message, the prompt or the file dialog's filter
        FileRequest request;
        QStringList answers; // a choice's buttons
        QString detail;      // an error's or a message's details
        QString given = {};  // a name prompt's text going in
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void queueQuestion(bool yes) { m_questions.enqueue(yes); }
    // The index of the answer a choice gets.
    void queueChoice(int answer) { m_choices.enqueue(answer); }
    void queueFile(const QString& path) { m_files.enqueue(path); }
    // The state a file dialog's check box is left in, for the next dialog that shows one.
    void queueOption(bool checked) { m_options.enqueue(checked); }
    // ok false answers Cancel. Answers name prompts of both kinds (many lines and one).
    void queueName(bool ok, const QString& text = {}) { m_names.enqueue({ok, text}); }
    // ok false answers Cancel.
    void queuePassword(bool ok, const QString& text = {}) { m_passwords.enqueue({ok, text}); }

    // Runs while each call is being asked, before it is answered: a test looks at the
    // windows as the person would see them. Empty to stop.
    void whenAsked(std::function<void(const Call&)> look) { m_look = std::move(look); }

    const QList<Call>& calls() const { return m_calls; }
    // The messages shown, as "caption|text".
    QStringList messages() const;
    // Forgets the calls recorded so far; calls that found no answer stay noted.
    void clear() { m_calls.clear(); }
    // Calls that found no queued answer; a test expects none.
    int unanswered() const { return int(m_unanswered.size()); }
    // Queued answers that no call took.
    int unused() const;
    // One line for each call without a queued answer and each answer left; empty when
    // every call was answered and every answer taken.
    QString problems() const;

    void information(const QString& caption, const QString& text, const QString& detail = {}) override;
    void error(const QString& caption, const QString& text, const QString& detail = {}) override;
    bool question(const QString& caption, const QString& text) override;
    int choose(const QString& caption, const QString& text, const QStringList& answers, int cancel) override;
    QString openFile(const FileRequest& request) override;
    QString saveFile(const FileRequest& request) override;
    bool promptForName(const QString& caption, const QString& prompt, QString& text) override;
    bool promptForLine(const QString& caption, const QString& prompt, QString& text) override;
    bool promptForPassword(const QString& caption, const QString& prompt, QString& text) override;

private:
    QString nextFile();
    void setOption(const FileRequest& request);
    bool nextText(QQueue<std::pair<bool, QString>>& answers, QString& text);
    void noteUnanswered();
    void note(const Call& call);

    QList<Call> m_calls;
    QQueue<bool> m_questions;
    QQueue<int> m_choices;
    QQueue<QString> m_files;
    QQueue<bool> m_options;
    QQueue<std::pair<bool, QString>> m_names;
    QQueue<std::pair<bool, QString>> m_passwords;
    QStringList m_unanswered;
    std::function<void(const Call&)> m_look;
};

// Fails the current test with the prompter's problems(), if it has any.
void verifyAllAnswered(const ScriptedPrompter& prompter);
