#include "shell/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

void describe(QCommandLineParser& parser, QCommandLineOption& help, QCommandLineOption& version)
{
    parser.setApplicationDescription(QStringLiteral("墨川施工交底管理软件：编制施工技术交底。"));
    help.setDescription(QStringLiteral("显示本帮助并退出。"));
    version.setDescription(QStringLiteral("显示程序、LibreOffice 与 Qt 的版本并退出。"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("文件"),
                                 QStringLiteral("要打开的工程文件（*.KXF），可以有多个。"),
                                 QStringLiteral("[文件.KXF …]"));
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QString& currentFolder)
{
    QCommandLineParser parser;
    QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    describe(parser, help, version);
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = Action::Error;
        line.text = parser.errorText() + QStringLiteral("\n请用 --help 查看用法。");
        return line;
    }
    if (parser.isSet(help)) {
        line.action = Action::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Version;
        return line;
    }
    const QDir current(currentFolder);
    for (const QString& file : parser.positionalArguments())
        line.files << QDir::cleanPath(current.absoluteFilePath(file));
    return line;
}

bool CommandLine::asksOnlyForText(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
            argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return true;
    }
    return false;
}
