#include "support/ScriptedPrompter.h"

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
        if (call.kind == Kind::Information || call.kind == Kind::Error || call.kind == Kind::Question ||
            call.kind == Kind::Choice)
            shown << call.caption + u'|' + call.text;
    }
    return shown;
}

void ScriptedPrompter::information(const QString& caption, const QString& text)
{
    m_calls.append({Kind::Information, caption, text, {}, {}, {}});
}

void ScriptedPrompter::error(const QString& caption, const QString& text, const QString& detail)
{
    m_calls.append({Kind::Error, caption, text, {}, {}, detail});
}

bool ScriptedPrompter::question(const QString& caption, const QString& text)
{
    m_calls.append({Kind::Question, caption, text, {}, {}, {}});
    if (m_questions.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    return m_questions.dequeue();
}

int ScriptedPrompter::choose(const QString& caption, const QString& text, const QStringList& answers,
                             int cancel)
{
    m_calls.append({Kind::Choice, caption, text, {}, answers, {}});
    if (m_choices.isEmpty()) {
        ++m_unanswered;
        return cancel;
    }
    return m_choices.dequeue();
}

QString ScriptedPrompter::nextFile()
{
    if (m_files.isEmpty()) {
        ++m_unanswered;
        return {};
    }
    return m_files.dequeue();
}

QString ScriptedPrompter::openFile(const FileRequest& request)
{
    m_calls.append({Kind::OpenFile, request.title, request.filter, request, {}, {}});
    return nextFile();
}

QString ScriptedPrompter::saveFile(const FileRequest& request)
{
    m_calls.append({Kind::SaveFile, request.title, request.filter, request, {}, {}});
    return nextFile();
}

bool ScriptedPrompter::nextText(QQueue<std::pair<bool, QString>>& answers, QString& text)
{
    if (answers.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    const auto [ok, answer] = answers.dequeue();
    if (ok)
        text = answer;
    return ok;
}

bool ScriptedPrompter::promptForName(const QString& caption, const QString& prompt, QString& text)
{
    m_calls.append({Kind::Name, caption, prompt, {}, {}, {}});
    return nextText(m_names, text);
}

bool ScriptedPrompter::promptForPassword(const QString& caption, const QString& prompt, QString& text)
{
    m_calls.append({Kind::Password, caption, prompt, {}, {}, {}});
    return nextText(m_passwords, text);
}
