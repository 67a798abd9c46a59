/*
 * Turns the program's arguments into a CommandLine using QCommandLineParser. --help wins over
 * --version, and both win over every other check. At most one of the three headless actions may be
 * given, and --folder only goes with an export. Positional arguments are then read according to
 * the chosen action. Relative paths are made absolute against the given folder, while server keys
 * are kept as typed. The help text is built from the usage lines, the option table and the exit
 * codes. runsWithoutWindow looks for the same option names by plain string comparison, without the
 * parser.
 */
#include "shell/CommandLine.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

// These names are shared by parse() and runsWithoutWindow, so both recognise the same spellings.
const QString helpName = QStringLiteral("help");
const QString versionName = QStringLiteral("version");
const QString selfCheckName = QStringLiteral("self-check");
const QString exportPdfName = QStringLiteral("export-pdf");
const QString exportDocxName = QStringLiteral("export-docx");
const QString folderName = QStringLiteral("folder");

// Every option the program takes, as --help shows it.
struct OptionHelp {
    const char* names;
    const char* description;
};

// parse() declares its options separately; this table only feeds the help text, so the two must be
// changed together.
constexpr OptionHelp optionHelp[] = {
    {"-h, --help", "显示本帮助并退出。"},
    {"-v, --version", "显示程序、LibreOffice 与 Qt 的版本并退出。"},
    {"--self-check", "检查安装：文档引擎、显示与导出PDF、工作进程、字体、可写文件夹和素材库，"
                     "每项一行，写明“正常”或问题所在与处理办法。无需显示器。"},
    {"--export-pdf 工程 [输出.pdf]",
     "把工程的全部交底（或 --folder 指定文件夹中的交底）按目录顺序导出为一份带书签的 PDF。"
     "不指定输出文件时，写到工程文件旁边，名称与工程相同（服务器上的工程必须指定输出文件）。"
     "进度写到标准错误输出。"},
    {"--export-docx 文件夹 工程",
     "把每份交底导出为 Word 文档（.docx），在“文件夹”中按工程目录建立子文件夹。"
     "“文件夹”必须不存在或为空；名称中不能用作文件名的字符改为“_”，重名的依次编号，如“名称 (2).docx”。"},
    {"--folder 名称", "与 --export-pdf 或 --export-docx 一起使用：只导出工程目录中这个名称的文件夹。"},
};

QString usage()
{
    return QStringLiteral("用法：\n"
                          "  briefing [文件.KXF …]\n"
                          "  briefing --self-check\n"
                          "  briefing --export-pdf 工程 [输出.pdf] [--folder 名称]\n"
                          "  briefing --export-docx 文件夹 工程 [--folder 名称]\n"
                          "  briefing --help | --version\n");
}

QString options()
{
    QString text = QStringLiteral("选项：\n");
    // Each option is shown as its names indented two spaces, with its description on the next line
    // indented six.
    for (const OptionHelp& option : optionHelp) {
        text += QStringLiteral("  %1\n      %2\n")
                    .arg(QString::fromUtf8(option.names), QString::fromUtf8(option.description));
    }
    return text;
}

QString statuses()
{
    return QStringLiteral("退出码（--self-check、--export-pdf、--export-docx）：\n"
                          "  0  成功\n"
                          "  1  已导出，但有交底无法导出，已跳过并列出\n"
                          "  2  命令行有误\n"
                          "  3  检查发现问题，或导出失败\n");
}

bool isServerKey(const QString& project)
{
    // Only this scheme marks a server project; any other text is taken as a file path.
    return project.startsWith(QLatin1String("postgresql://"));
}

CommandLine wrong(const QString& why)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.text = why + QStringLiteral("\n请用 --help 查看用法。");
    return line;
}

QString parserError(const QCommandLineParser& parser)
{
    // A failed parse is either unknown options or --folder without a value, the only option that
    // takes one. One-letter names get one dash and longer ones get two, so "x" and "foo" are shown
    // as "-x、--foo".
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList shown;
        for (const QString& name : unknown)
            shown << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        return QStringLiteral("未知选项：%1。").arg(shown.join(QStringLiteral("、")));
    }
    return QStringLiteral("选项 --%1 后面缺少文件夹名称。").arg(folderName);
}

} // namespace

QString CommandLine::helpText()
{
    return QStringLiteral("墨川施工交底管理软件：编制施工技术交底。\n\n") + usage() +
           QStringLiteral(
               "\n参数：\n  文件.KXF …\n      要打开的工程文件（*.KXF），可以有多个。\n"
               "  工程\n"
               "      工程文件（*.KXF），或团队服务器上的工程：postgresql://服务器:端口/数据库/project/编号。"
               "登录用“资源 › 素材库设置”中的"
               "用户名和加密方式，密码取自系统密钥环（或 PostgreSQL 的密码文件 ~/.pgpass），"
               "不在命令行上输入。\n\n") +
           options() + QStringLiteral("\n") + statuses();
}

CommandLine CommandLine::parse(const QStringList& arguments, const QString& currentFolder)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), helpName});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), versionName});
    const QCommandLineOption selfCheck(selfCheckName);
    const QCommandLineOption exportPdf(exportPdfName);
    const QCommandLineOption exportDocx(exportDocxName);
    // The value name makes --folder take a value; the other options are switches.
    const QCommandLineOption folder(folderName, QString(), QStringLiteral("名称"));
    parser.addOptions({help, version, selfCheck, exportPdf, exportDocx, folder});
    // parse() rather than process(), so a bad command line becomes an Error result instead of the
    // parser ending the program.
    if (!parser.parse(arguments))
        return wrong(parserError(parser));

    CommandLine line;
    // Help and version are answered before the conflict checks, so "--help --self-check" still
    // prints help.
    if (parser.isSet(help)) {
        line.action = Action::Help;
        line.text = helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Version;
        return line;
    }
    // Each set switch counts one: "--self-check --export-pdf" gives 2 and is rejected.
    const int actions =
        int(parser.isSet(selfCheck)) + int(parser.isSet(exportPdf)) + int(parser.isSet(exportDocx));
    if (actions > 1)
        return wrong(QStringLiteral("--self-check、--export-pdf 和 --export-docx 一次只能用一个。"));
    if (parser.isSet(folder) && !parser.isSet(exportPdf) && !parser.isSet(exportDocx))
        return wrong(QStringLiteral("--folder 只能与 --export-pdf 或 --export-docx 一起使用。"));

    const QDir current(currentFolder);
    // cleanPath folds "." and "..": "sub/../a.KXF" in "/home/u" becomes "/home/u/a.KXF".
    const auto absolute = [&](const QString& file) {
        return QDir::cleanPath(current.absoluteFilePath(file));
    };
    // A project on the team's server is named by its key, not a path.
    const auto projectOf = [&](const QString& project) {
        return isServerKey(project) ? project : absolute(project);
    };
    const QStringList positional = parser.positionalArguments();
    line.folder = parser.value(folder);
    // A name made only of blanks is rejected; any other value is kept untrimmed.
    if (parser.isSet(folder) && line.folder.trimmed().isEmpty())
        return wrong(QStringLiteral("--folder 后面的文件夹名称是空的。"));
    if (parser.isSet(selfCheck)) {
        if (!positional.isEmpty())
            return wrong(QStringLiteral("--self-check 不带文件。"));
        line.action = Action::SelfCheck;
    } else if (parser.isSet(exportPdf)) {
        // The first positional is the project, and an optional second one is the PDF.
        if (positional.isEmpty() || positional.size() > 2)
            return wrong(QStringLiteral("--export-pdf 需要一个工程文件，可再加一个输出的 PDF 文件。"));
        line.action = Action::ExportPdf;
        line.project = projectOf(positional.at(0));
        // Without a target the PDF goes beside the project file; a server key has no such place,
        // so it needs an explicit output.
        if (positional.size() == 2)
            line.target = absolute(positional.at(1));
        else if (isServerKey(line.project))
            return wrong(QStringLiteral("导出服务器上的工程时，请在工程后面写上输出的 PDF 文件。"));
    } else if (parser.isSet(exportDocx)) {
        // The order here is the folder, then the project, which is the reverse of --export-pdf.
        if (positional.size() != 2)
            return wrong(QStringLiteral("--export-docx 需要一个输出文件夹和一个工程文件。"));
        line.action = Action::ExportDocx;
        line.target = absolute(positional.at(0));
        line.project = projectOf(positional.at(1));
    } else {
        // A plain run opens each positional as a project file; there may be none.
        for (const QString& file : positional)
            line.files << absolute(file);
    }
    return line;
}

bool CommandLine::runsWithoutWindow(const QStringList& arguments)
{
    // Starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Everything after "--" is a file name, so the scan stops there: "briefing -- --help"
        // opens a window.
        if (argument == QLatin1String("--"))
            return false;
        for (const QString& name : {helpName, versionName, selfCheckName, exportPdfName, exportDocxName}) {
            // Only exact spellings count, so "--version=1" is not seen as a headless action here.
            if (argument == QStringLiteral("--") + name)
                return true;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("-v"))
            return true;
    }
    return false;
}
