/*
 * Stands in for a person behind the Prompter interface. note() first records each call and runs
 * the test's whenAsked callback; the call then takes the next answer from the queue for its kind.
 * An empty queue gives No, the cancel index, an empty path or false, and noteUnanswered() writes a
 * line naming the call just recorded. problems() joins those lines with one line per answer left
 * in a queue, and verifyAllAnswered() fails the test when the result is not empty.
 */
#include "support/ScriptedPrompter.h"

#include <QTest>

namespace {

QString kindName(ScriptedPrompter::Kind kind)
{
    switch (kind) {
    case ScriptedPrompter::Kind::Information: return QStringLiteral("information");
    case ScriptedPrompter::Kind::Error: return QStringLiteral("error");
    case ScriptedPrompter::Kind::Question: return QStringLiteral("question");
    case ScriptedPrompter::Kind::Choice: return QStringLiteral("choice");
    case ScriptedPrompter::Kind::OpenFile: return QStringLiteral("open-file dialog");
    case ScriptedPrompter::Kind::SaveFile: return QStringLiteral("save-file dialog");
    case ScriptedPrompter::Kind::Name: return QStringLiteral("name prompt");
    case ScriptedPrompter::Kind::Line: return QStringLiteral("one-line name prompt");
    case ScriptedPrompter::Kind::Password: return QStringLiteral("password prompt");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString textAnswer(const std::pair<bool, QString>& answer)
{
    // For example, {true, "abc"} gives "abc" with its quotes, and {false, anything} gives Cancel.
    return answer.first ? QStringLiteral("\"%1\"").arg(answer.second) : QStringLiteral("Cancel");
}

} // namespace

ScriptedPrompter::ScriptedPrompter()
{
    Prompter::install(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    Prompter::install(nullptr);
}

QStringList ScriptedPrompter::messages() const
{
    QStringList shown;
    for (const Call& call : m_calls) {
        // Only the four message kinds count; file dialogs and text prompts are left out.
        if (call.kind == Kind::Information || call.kind == Kind::Error || call.kind == Kind::Question ||
            call.kind == Kind::Choice)
            shown << call.caption + u'|' + call.text;
    }
    return shown;
}

void ScriptedPrompter::information(const QString& caption, const QString& text, const QString& detail)
{
    note({Kind::Information, caption, text, {}, {}, detail});
}

void ScriptedPrompter::error(const QString& caption, const QString& text, const QString& detail)
{
    note({Kind::Error, caption, text, {}, {}, detail});
}

bool ScriptedPrompter::question(const QString& caption, const QString& text)
{
    note({Kind::Question, caption, text, {}, {}, {}});
    if (m_questions.isEmpty()) {
        noteUnanswered();
        return false;
    }
    // Answers are taken in queue order, whatever the question's text is.
    return m_questions.dequeue();
}

int ScriptedPrompter::choose(const QString& caption, const QString& text, const QStringList& answers,
                             int cancel)
{
    note({Kind::Choice, caption, text, {}, answers, {}});
    if (m_choices.isEmpty()) {
        noteUnanswered();
        // With nothing queued, the caller's own cancel index is the answer.
        return cancel;
    }
    return m_choices.dequeue();
}

QString ScriptedPrompter::nextFile()
{
    if (m_files.isEmpty()) {
        noteUnanswered();
        return {};
    }
    return m_files.dequeue();
}

// A check box keeps its state unless an answer was queued for it.
void ScriptedPrompter::setOption(const FileRequest& request)
{
    // An option answer is taken only when the request has a check box and a place to write its
    // state.
    if (!request.option.isEmpty() && request.optionChecked && !m_options.isEmpty())
        *request.optionChecked = m_options.dequeue();
}

QString ScriptedPrompter::openFile(const FileRequest& request)
{
    // For a file dialog, the call records the title as its caption and the filter as its text.
    note({Kind::OpenFile, request.title, request.filter, request, {}, {}});
    setOption(request);
    return nextFile();
}

QString ScriptedPrompter::saveFile(const FileRequest& request)
{
    note({Kind::SaveFile, request.title, request.filter, request, {}, {}});
    setOption(request);
    return nextFile();
}

bool ScriptedPrompter::nextText(QQueue<std::pair<bool, QString>>& answers, QString& text)
{
    if (answers.isEmpty()) {
        noteUnanswered();
        return false;
    }
    // On Cancel the text keeps the value it had going in.
    const auto [ok, answer] = answers.dequeue();
    if (ok)
        text = answer;
    return ok;
}

bool ScriptedPrompter::promptForName(const QString& caption, const QString& prompt, QString& text)
{
    // given keeps the text going in, since nextText() may overwrite it.
    note({Kind::Name, caption, prompt, {}, {}, {}, text});
    return nextText(m_names, text);
}

bool ScriptedPrompter::promptForLine(const QString& caption, const QString& prompt, QString& text)
{
    note({Kind::Line, caption, prompt, {}, {}, {}, text});
    // This shares the name queue with promptForName, so answers are taken in call order across
    // both kinds.
    return nextText(m_names, text);
}

bool ScriptedPrompter::promptForPassword(const QString& caption, const QString& prompt, QString& text)
{
    // The text going in is not recorded for a password prompt.
    note({Kind::Password, caption, prompt, {}, {}, {}});
    return nextText(m_passwords, text);
}

void ScriptedPrompter::note(const Call& call)
{
    m_calls.append(call);
    // The callback runs after recording and before the answer is taken, so calls() already
    // includes this call.
    if (m_look)
        m_look(call);
}

void ScriptedPrompter::noteUnanswered()
{
    // This must follow note(), since it describes the last recorded call.
    const Call& call = m_calls.constLast();
    m_unanswered << QStringLiteral("unexpected %1 (no answer scripted): %2|%3")
                        .arg(kindName(call.kind), call.caption, call.text);
}

int ScriptedPrompter::unused() const
{
    // The sum of all six queues; calls without an answer are counted apart, in unanswered().
    return int(m_questions.size() + m_choices.size() + m_files.size() + m_options.size() + m_names.size() +
               m_passwords.size());
}

QString ScriptedPrompter::problems() const
{
    // Calls without an answer come first, then the leftovers, queue by queue.
    QStringList lines = m_unanswered;
    for (bool yes : m_questions)
        lines << QStringLiteral("unused answer to a question: %1")
                     .arg(yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    for (int choice : m_choices)
        lines << QStringLiteral("unused answer to a choice: %1").arg(choice);
    for (const QString& file : m_files)
        lines << QStringLiteral("unused answer to a file dialog: \"%1\"").arg(file);
    for (bool checked : m_options)
        lines << QStringLiteral("unused state of a file dialog's check box: %1").arg(checked);
    for (const auto& name : m_names)
        lines << QStringLiteral("unused answer to a name prompt: ") + textAnswer(name);
    for (const auto& password : m_passwords)
        lines << QStringLiteral("unused answer to a password prompt: ") + textAnswer(password);
    return lines.join(u'\n');
}

void verifyAllAnswered(const ScriptedPrompter& prompter)
{
    const QString problems = prompter.problems();
    // The whole list goes into the failure message.
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("the script and the questions differ:\n") + problems));
}
