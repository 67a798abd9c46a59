/*
 * Keeps the prompter that messages and questions go through. current() returns the installed one,
 * or a console fallback that writes to stderr and answers every request as declined.
 */
#include "common/Prompter.h"

#include <QTextStream>

namespace {

class ConsolePrompter final : public Prompter {
public:
    void information(const QString& caption, const QString& text, const QString& detail = {}) override
    {
        write(caption, detail.isEmpty() ? text : text + u'\n' + detail);
    }
    void error(const QString& caption, const QString& text, const QString& detail = {}) override
    {
        write(caption, detail.isEmpty() ? text : text + u'\n' + detail);
    }
    bool question(const QString& caption, const QString& text) override
    {
        write(caption, text);
        // No one can answer on the console, so the question counts as refused.
        return false;
    }
    int choose(const QString& caption, const QString& text, const QStringList&, int cancel) override
    {
        write(caption, text);
        // Returns the caller's own cancel index, so the caller takes the choice as cancelled.
        return cancel;
    }
    QString openFile(const FileRequest&) override { return {}; }
    QString saveFile(const FileRequest&) override { return {}; }
    bool promptForName(const QString&, const QString&, QString&) override { return false; }
    bool promptForLine(const QString&, const QString&, QString&) override { return false; }
    bool promptForPassword(const QString&, const QString&, QString&) override { return false; }

private:
    static void write(const QString& caption, const QString& text)
    {
        QTextStream(stderr) << caption << ": " << text << Qt::endl;
    }
};

// The fallback lives for the whole program, so current() always has a prompter to return.
ConsolePrompter consolePrompter;
Prompter* installed = nullptr;

} // namespace

QString Prompter::applicationTitle()
{
    return QStringLiteral("墨川施工交底");
}

Prompter& Prompter::current()
{
    return installed ? *installed : consolePrompter;
}

void Prompter::install(Prompter* prompter)
{
    // Not owned. Passing nullptr brings back the console fallback.
    installed = prompter;
}
