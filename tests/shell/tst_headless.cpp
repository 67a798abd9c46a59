// The program's actions without a window, run as a user runs them: the built executable
// as a process, with a fresh home, no display and no Qt platform named.

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProjectLock.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/Files.h"
#include "support/PdfOutline.h"
#include "support/ServerProjectTeam.h"
#include "support/TempProgramFolder.h"
#include "worker/WorkerPrograms.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

const QString program = QStringLiteral(BRIEFING_EXECUTABLE);
const QString projectName = QStringLiteral("滨江花园二期住宅工程");

// Outcome of one run of the program. A status of -1 stands for a crash or a run killed after the
// time limit, so a comparison with any real exit code (0 to 3) fails on either.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// An RTF briefing with its name as text: stored in a format other than .docx.
QByteArray rtfBriefing(const QString& name)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Noto Sans CJK SC;}}\\f0\\uc1 ";
    for (const QChar c : QStringLiteral("交底：") + name)
        rtf += c.unicode() < 128 ? QByteArray(1, char(c.unicode()))
                                 : "\\u" + QByteArray::number(qint16(c.unicode())) + "?";
    return rtf + "\\par}";
}

// Every file below folder, relative, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so an exported ".隐藏" kept as a hidden file would show up in the
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // Sorting makes the list independent of the directory iteration order. QString ordering puts
    // "A/B/b1.docx" before "A/a1.docx" because 'B' sorts before 'a'.
    files.sort();
    return files;
}

QByteArray digestOf(const QString& path)
{
    // SHA-256 of the whole file. Comparing it with m_projectDigest proves that a run left the
    // project byte for byte unchanged.
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

} // namespace

// Each slot starts the built program through run() and checks its exit status, stdout and stderr.
// initTestCase builds the one project that the export tests share, so each of them checks that the
// project file still has its original digest.
class TestHeadless : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void helpIsChinese();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void refusedWithoutAProjectOrDisplay_data();
    void refusedWithoutAProjectOrDisplay();
    void selfCheckPasses();
    void selfCheckNamesAMissingEngine();
    void selfCheckNamesMissingFonts();
    void exportPdf_data();
    void exportPdf();
    void exportPdfListsSkippedBriefings();
    void exportReadsAProjectOpenElsewhere();
    void exportPdfOfAServerProject();
    void exportDocxMirrorsTheIndex();
    void exportDocxOfOneFolder();
    void exportDocxRefusesAFolderInUse();

private:
    Run run(const QStringList& arguments, const QProcessEnvironment& extra = {},
            const QString& executable = program);
    // Every test writes into the one m_out folder, each under its own file or folder name.
    QString out(const QString& name) const { return m_out.filePath(name); }

    // Given to each child as HOME, so settings and caches land in a throwaway folder.
    QTemporaryDir m_home;
    QTemporaryDir m_out;
    TempProgramFolder m_program;
    QString m_project;
    // SHA-256 of the project taken right after it was built.
    QByteArray m_projectDigest;
    // The .docx bytes of the library's template style, stored unconverted as the briefing 样式.
    QByteArray m_styleBytes;
};

Run TestHeadless::run(const QStringList& arguments, const QProcessEnvironment& extra,
                      const QString& executable)
{
    // The display and XDG variables are removed. The child then sees no display, and its per-user
    // folders are found from the temporary HOME rather than from the tester's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    // extra is inserted last, so it can override HOME or bring back a removed variable, as
    // exportReadsAProjectOpenElsewhere does with XDG_RUNTIME_DIR.
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, arguments);
    Run result;
    // Waits at most 240000 ms (four minutes). On timeout the child is killed and reaped, so it
    // does not outlive the test. The result then keeps status -1 with empty output.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash reports -1 rather than whatever exit code Qt holds, so it cannot pass for a real
    // status.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestHeadless::initTestCase()
{
    QVERIFY(m_home.isValid() && m_out.isValid() && m_program.isValid());
    QVERIFY(QFileInfo(program).isExecutable());
    Connection library(m_program.paths().libraryDatabase());
    Recordset styles(library);
    // Reads the template styles from the library database of the test program folder.
    styles.open(Statements::templateStyles());
    QVERIFY(styles.recordCount() > 0);
    m_styleBytes = styles.value(QStringLiteral("OLE")).toByteArray();
    // A .docx is a zip archive, and zip archives begin with "PK".
    QVERIFY(m_styleBytes.startsWith("PK"));

    // Other(x1) A(a1 B(b1 b2) a2) c1 样式 重名() 重名() ../../逃出(/etc/passwd ..) c1 CON .隐藏
    m_project = m_program.newProject(QStringLiteral("工程.KXF"));
    Connection connection(m_project);
    Recordset index(connection);
    index.open(Statements::indexAll());
    // Each briefing gets an RTF body naming itself, so every briefing except 样式 must be converted
    // on export.
    const auto add = [&](const QString& name, qint64 parent) {
        DocumentRecords::appendBriefing(index, name, parent, rtfBriefing(name));
    };
    // Parent 0 puts an item at the top level of the index.
    const qint64 other = DocumentRecords::appendFolder(index, QStringLiteral("Other"), 0);
    add(QStringLiteral("x1"), other);
    const qint64 a = DocumentRecords::appendFolder(index, QStringLiteral("A"), 0);
    add(QStringLiteral("a1"), a);
    const qint64 b = DocumentRecords::appendFolder(index, QStringLiteral("B"), a);
    add(QStringLiteral("b1"), b);
    add(QStringLiteral("b2"), b);
    add(QStringLiteral("a2"), a);
    add(QStringLiteral("c1"), 0);
    // Stored as .docx bytes. The .docx export must copy it unchanged, which
    // exportDocxMirrorsTheIndex checks.
    DocumentRecords::appendBriefing(index, QStringLiteral("样式"), 0, m_styleBytes);
    // Two folders with the same name at different levels, both without briefings. --folder 重名 must
    // be refused as ambiguous, and the .docx export must still create both as empty directories.
    DocumentRecords::appendFolder(index, QStringLiteral("重名"), 0);
    DocumentRecords::appendFolder(index, QStringLiteral("重名"), other);
    // Names that would leave the output folder, a second c1, the reserved Windows name CON and a
    // leading dot. The .docx export must turn them into safe, distinct file names.
    const qint64 escape = DocumentRecords::appendFolder(index, QStringLiteral("../../逃出"), 0);
    add(QStringLiteral("/etc/passwd"), escape);
    add(QStringLiteral(".."), escape);
    add(QStringLiteral("c1"), 0);
    add(QStringLiteral("CON"), 0);
    add(QStringLiteral(".隐藏"), 0);

    Recordset fields(connection);
    fields.open(Statements::projectInfoAll());
    // Writes projectName into the project info field 工程名称; exportPdf expects it as the PDF's
    // title.
    for (fields.first(); !fields.eof(); fields.next()) {
        if (fields.value(QStringLiteral("Sign")).toString() == QStringLiteral("工程名称")) {
            fields.edit();
            fields.setValue(QStringLiteral("Value"), projectName);
            fields.post();
        }
    }
    // Closed before the digest is taken, so that every write is already in the file.
    connection.close();
    m_projectDigest = digestOf(m_project);
}

void TestHeadless::helpIsChinese()
{
    // The help must use Chinese headings, mention every option, and contain none of Qt's default
    // English headings.
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    for (const char* part : {"用法", "选项", "参数", "退出码", "--help", "--version", "--self-check",
                             "--export-pdf", "--export-docx", "--folder", "文件.KXF"})
        QVERIFY2(help.out.contains(QString::fromUtf8(part)), part);
    for (const char* english : {"Usage:", "Options:", "Arguments:", "Displays"})
        QVERIFY2(!help.out.contains(QString::fromUtf8(english)), english);
    QVERIFY(help.err.isEmpty());
}

// Every wrong command line must end with status 2, a specific message plus the pointer to --help
// on stderr, and nothing on stdout.
void TestHeadless::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringLiteral("未知选项：--bogus。");
    // An unknown option is reported even when a valid action comes with it.
    QTest::newRow("unknown with an action")
        << QStringList{"--self-check", "--nope"} << QStringLiteral("未知选项：--nope。");
    QTest::newRow("export without a project")
        << QStringList{"--export-pdf"} << QStringLiteral("需要一个工程文件");
    QTest::newRow("docx without a folder")
        << QStringList{"--export-docx", "p.KXF"} << QStringLiteral("需要一个输出文件夹和一个工程文件");
    QTest::newRow("two actions") << QStringList{"--self-check", "--export-pdf", "p.KXF"}
                                 << QStringLiteral("一次只能用一个");
    // --folder is accepted only with the export actions.
    QTest::newRow("--folder alone") << QStringList{"--self-check", "--folder", "A"}
                                    << QStringLiteral("--folder 只能与");
    QTest::newRow("--folder without a name")
        << QStringList{"--export-pdf", "p.KXF", "--folder"} << QStringLiteral("缺少文件夹名称");
}

void TestHeadless::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run wrong = run(arguments);
    QCOMPARE(wrong.status, 2);
    QVERIFY2(wrong.err.contains(message), qPrintable(wrong.err));
    QVERIFY2(wrong.err.contains(QStringLiteral("请用 --help 查看用法。")), qPrintable(wrong.err));
    QVERIFY(wrong.out.isEmpty());
}

// A project that is not there is named as missing (two missing files once compared
// equal: "the PDF cannot be the project itself"), and windows asked for where there is
// no display are refused in Chinese, not by Qt's abort.
void TestHeadless::refusedWithoutAProjectOrDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // A path in the temp folder that no row ever creates.
    const QString missing = QDir::temp().filePath(QStringLiteral("没有这个工程.KXF"));
    QTest::newRow("book of a missing project") << QStringList{QStringLiteral("--export-pdf"), missing,
                                                              QDir::temp().filePath(QStringLiteral("n.pdf"))}
                                               << QStringLiteral("找不到工程文件“%1”。").arg(missing);
    // With no PDF path the book would go beside the project. The missing project must be reported
    // first, in the same way as when a PDF path is given.
    QTest::newRow("book beside a missing project") << QStringList{QStringLiteral("--export-pdf"), missing}
                                                   << QStringLiteral("找不到工程文件“%1”。").arg(missing);
    // A bare project argument asks for the window. run() has removed DISPLAY and WAYLAND_DISPLAY,
    // so the program must refuse in Chinese.
    QTest::newRow("a window without a display")
        << QStringList{missing}
        << QStringLiteral("没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），无法打开程序窗口。");
}

void TestHeadless::refusedWithoutAProjectOrDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run refused = run(arguments);
    // Status 3 marks a refusal caused by the environment or the input files, as opposed to status
    // 2 for a wrong command line.
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
}

void TestHeadless::selfCheckPasses()
{
    const Run check = run({QStringLiteral("--self-check")});
    const QStringList lines = check.out.trimmed().split(u'\n');
    // The self-check prints six lines, one per check.
    QCOMPARE(lines.size(), 6);
    for (const QString& line : lines)
        QVERIFY2(line.endsWith(QStringLiteral("：正常")), qPrintable(check.out + check.err));
    // Checked after the lines, so that a failing line reports the full output rather than only a
    // status mismatch.
    QCOMPARE(check.status, 0);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("文档引擎")));
}

// A program folder whose Config.ini names a LibreOffice that is not there: the engine's
// line says where it looked and what to do, the steps that need the engine say so, the
// others still run.
void TestHeadless::selfCheckNamesAMissingEngine()
{
    TempProgramFolder folder;
    // The copy's own folder is the program folder it will use, with the Config.ini written below.
    const QString copy = folder.filePath(QStringLiteral("briefing"));
    // A hard link: the program finds its folder through its own path.
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) != 0)
        QVERIFY(QFile::copy(program, copy));
    // This path is never created.
    const QString missing = folder.filePath(QStringLiteral("no-office/program"));
    QVERIFY(writeFile(folder.paths().configFile(),
                      "[Engine]\nProgramFolder=" + QFile::encodeName(missing) + "\n"));
    QProcessEnvironment extra;
    // The worker programs are named through their variables and point at the ones beside the built
    // executable. This way only the engine is missing.
    const QString built = QFileInfo(program).absolutePath();
    extra.insert(QString::fromLatin1(WorkerPrograms::renderVariable),
                 built + QStringLiteral("/briefing-render"));
    extra.insert(QString::fromLatin1(WorkerPrograms::parseVariable),
                 built + QStringLiteral("/briefing-parse"));
    const Run check = run({QStringLiteral("--self-check")}, extra, copy);
    QCOMPARE(check.status, 3);
    const QStringList lines = check.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0),
             QStringLiteral("文档引擎：找不到 LibreOffice（%1）。请安装 libreoffice-writer，或在 "
                            "Config.ini（%2）的 [Engine] ProgramFolder 中指明其位置。")
                 .arg(missing, folder.paths().configFile()));
    // The PDF rendering step needs the engine, so it is reported as not checked.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("显示与导出PDF：未检查")), qPrintable(lines.at(1)));
    // The other four checks must still run and pass.
    QCOMPARE(lines.mid(2), (QStringList{"工作进程：正常", "字体：正常", "可写文件夹：正常", "素材库：正常"}));
}

// Fontconfig that knows no fonts: the line names each missing substitute, the document
// fonts it stands in for, and the packages to install.
void TestHeadless::selfCheckNamesMissingFonts()
{
    // One Latin font only: Qt will not start without any.
    QProcess match;
    // Asks fontconfig for the file of DejaVu Sans. The test is skipped where fc-match is missing
    // or fails.
    match.start(QStringLiteral("fc-match"),
                {QStringLiteral("--format=%{file}"), QStringLiteral("DejaVu Sans")});
    if (!match.waitForFinished() || match.exitCode() != 0)
        QSKIP("fc-match is not there");
    const QString font = QString::fromLocal8Bit(match.readAllStandardOutput());
    QTemporaryDir fonts;
    QVERIFY(QFile::copy(font, fonts.filePath(QFileInfo(font).fileName())));
    // This configuration lists only the temporary folder, with its cache inside it, so the child's
    // fontconfig sees exactly one font.
    const QString config = fonts.filePath(QStringLiteral("fonts.conf"));
    QVERIFY(writeFile(config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                              "<fontconfig><dir>" +
                                  QFile::encodeName(fonts.path()) + "</dir><cachedir>" +
                                  QFile::encodeName(fonts.filePath(QStringLiteral("cache"))) +
                                  "</cachedir></fontconfig>\n"));
    QProcessEnvironment extra;
    // FONTCONFIG_FILE makes the child's fontconfig read only this configuration.
    extra.insert(QStringLiteral("FONTCONFIG_FILE"), config);
    const Run check = run({QStringLiteral("--self-check")}, extra);
    QCOMPARE(check.status, 3);
    const QStringList lines = check.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 6);
    // The fonts line is the fourth of the six lines.
    const QString line = lines.at(3);
    QVERIFY2(line.startsWith(QStringLiteral("字体：没有 ")), qPrintable(line));
    for (const char* part :
         {"没有 AR PL SungtiL GB（宋体、SimSun、", "仿宋_GB2312", "没有 WenQuanYi Micro Hei（黑体、",
          "没有 AR PL KaitiM GB（楷体", "交底的分页会与 Word 不同。请安装 ", "fonts-arphic-gbsn00lp",
          "fonts-arphic-gkai00mp", "fonts-wqy-microhei"})
        QVERIFY2(line.contains(QString::fromUtf8(part)), qPrintable(line));
}

void TestHeadless::exportPdf_data()
{
    // The outline is written as "name@page" for each bookmark, with a folder's children in
    // parentheses. Pages are numbered from 1 in the order of the index.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("outline"); // or the message on stderr
    // Twelve briefings on pages 1 to 12. The two 重名 folders hold no briefings and leave no entry.
    QTest::newRow("whole project")
        << QStringList{} << 0
        << QStringLiteral("Other(x1@1) A(a1@2 B(b1@3 b2@4) a2@5) c1@6 样式@7 ../../逃出(/etc/passwd@8 ..@9) "
                          "c1@10 CON@11 .隐藏@12");
    // The folder name is trimmed, so " A " finds A.
    QTest::newRow("one folder") << QStringList{"--folder", " A "} << 0
                                << QStringLiteral("a1@1 B(b1@2 b2@3) a2@4");
    // A nested folder is found by its own name, without its parent.
    QTest::newRow("a nested folder") << QStringList{"--folder", "B"} << 0 << QStringLiteral("b1@1 b2@2");
    // When the name is not found, every folder is listed, with nested ones written as "parent /
    // child".
    QTest::newRow("no such folder") << QStringList{"--folder", "无此"} << 3
                                    << QStringLiteral(
                                           "工程中没有名为“无此”的文件夹。工程中的文件夹有：\nOther\n"
                                           "Other / 重名\nA\nA / B\n重名\n../../逃出");
    QTest::newRow("two folders of the name")
        << QStringList{"--folder", "重名"} << 3
        << QStringLiteral(
               "工程中有 2 个名为“重名”的文件夹，请在程序中给它们改用不同的名称：\nOther / 重名\n重名");
    // Other holds x1 and an empty 重名. Only x1 appears in the outline.
    QTest::newRow("a folder without briefings")
        << QStringList{"--folder", "Other"} << 0 << QStringLiteral("x1@1");
}

void TestHeadless::exportPdf()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, outline);
    // The book goes beside the project, named after it.
    const QString book = m_program.filePath(QStringLiteral("工程.pdf"));
    // Removed first, so a book left by an earlier row cannot satisfy the checks that follow.
    QFile::remove(book);
    const Run exported = run(QStringList{QStringLiteral("--export-pdf"), m_project} + options);
    QCOMPARE(exported.status, status);
    QCOMPARE(digestOf(m_project), m_projectDigest);
    // No rollback journal may be left beside the project: the export only reads it.
    QVERIFY(!QFileInfo::exists(m_project + QStringLiteral("-journal")));
    if (status != 0) {
        QCOMPARE(exported.err.trimmed(), outline);
        QVERIFY(!QFileInfo::exists(book));
        return;
    }
    QVERIFY2(exported.out.startsWith(QStringLiteral("已导出 ")), qPrintable(exported.out));
    QCOMPARE(outlineOfFile(book), outline);
    // One progress line for each briefing.
    const int briefings = int(outline.count(u'@'));
    const QStringList progress = exported.err.trimmed().split(u'\n');
    QCOMPARE(progress.size(), briefings);
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\(1/%1\\) ").arg(briefings)).match(progress.front()).hasMatch(),
        qPrintable(exported.err));
    // Reads the PDF's Info dictionary with qpdf. Its Title must be the project name set in
    // initTestCase.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(book).constData());
    QCOMPARE(QString::fromStdString(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value()),
             projectName);
}

// A briefing the worker dies on is listed as the window lists it; the rest make the book.
void TestHeadless::exportPdfListsSkippedBriefings()
{
    const QString book = out(QStringLiteral("skipped.pdf"));
    QProcessEnvironment extra;
    // The worker aborts on the briefing named b1.
    extra.insert(QString::fromLatin1(WorkerPrograms::abortOnVariable), QStringLiteral("b1"));
    const Run exported = run(
        {QStringLiteral("--export-pdf"), m_project, book, QStringLiteral("--folder"), QStringLiteral("A")},
        extra);
    // Status 1 means the book was written but some briefings were skipped. Without b1, b2 moves up
    // to page 2.
    QCOMPARE(exported.status, 1);
    QVERIFY2(exported.err.endsWith(QStringLiteral("以下交底无法生成，已跳过：\nb1\n")),
             qPrintable(exported.err));
    QCOMPARE(outlineOfFile(book), QStringLiteral("a1@1 B(b2@2) a2@3"));
}

// A window elsewhere holds the project's lock: the export reads what is stored, says so,
// and leaves the lock and the file alone.
void TestHeadless::exportReadsAProjectOpenElsewhere()
{
    QTemporaryDir runtime;
    // Set in this process so that ProjectLock places its lock there. It is passed to the child
    // through extra, because run() strips XDG_RUNTIME_DIR.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ProjectLock window(m_project);
    QCOMPARE(window.lock(), ProjectLock::State::Locked);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const QString book = out(QStringLiteral("elsewhere.pdf"));
    const Run exported = run(
        {QStringLiteral("--export-pdf"), m_project, book, QStringLiteral("--folder"), QStringLiteral("B")},
        extra);
    // Unset at once, so later tests do not share this runtime folder.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(exported.status, 0);
    QVERIFY2(exported.err.startsWith(
                 QStringLiteral("提示：工程文件“%1”已在另一个程序窗口中打开，导出的是其中已保存的内容。\n")
                     .arg(m_project)),
             qPrintable(exported.err));
    QCOMPARE(outlineOfFile(book), QStringLiteral("b1@1 b2@2"));
    // The child must neither take nor remove the lock the window holds.
    QVERIFY(window.isLocked());
    QVERIFY(QFileInfo::exists(window.lockFilePath()));
    QCOMPARE(digestOf(m_project), m_projectDigest);
}

// The project uploaded to the team's server, named by its key: the program logs in as
// its library settings say, the password from libpq's password file, never from the
// command line.
void TestHeadless::exportPdfOfAServerProject()
{
    TempProgramFolder folder;
    // A copy goes up: the other tests compare the project file's bytes.
    const QString uploaded = folder.filePath(QStringLiteral("上传.KXF"));
    // The upload uses a copy because the other tests compare the bytes of m_project itself.
    QVERIFY(QFile::copy(m_project, uploaded));
    const ServerProjectTeam office = ServerProjectTeam::make(uploaded, projectName);
    const QString copy = folder.filePath(QStringLiteral("briefing"));
    // A hard link, or else a copy, as in selfCheckNamesAMissingEngine. The program then reads the
    // Config.ini of this folder.
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) != 0)
        QVERIFY(QFile::copy(program, copy));
    const ServerAddress& login = office.editor;
    // The port is passed in its own arg() call because it is a number; the multi-argument arg()
    // takes only strings.
    QVERIFY(writeFile(folder.paths().configFile(), QStringLiteral("[Library]\nKind=server\nHost=%1\nPort=%2\n"
                                                                  "Database=%3\nUser=%4\nSslMode=%5\n")
                                                       .arg(login.host)
                                                       .arg(login.port)
                                                       .arg(login.database, login.user, login.sslMode)
                                                       .toUtf8()));
    const QString passwords = folder.filePath(QStringLiteral("pgpass"));
    // Uses libpq's password-file format: host:port:database:user:password.
    QVERIFY(writeFile(passwords, QStringLiteral("%1:%2:%3:%4:%5\n")
                                     .arg(login.host)
                                     .arg(login.port)
                                     .arg(login.database, login.user, office.password)
                                     .toUtf8()));
    // libpq ignores a password file that group or others can read, so it is made readable and
    // writable by its owner only.
    QVERIFY(QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner));
    QProcessEnvironment extra;
    const QString built = QFileInfo(program).absolutePath();
    extra.insert(QString::fromLatin1(WorkerPrograms::renderVariable),
                 built + QStringLiteral("/briefing-render"));
    extra.insert(QString::fromLatin1(WorkerPrograms::parseVariable),
                 built + QStringLiteral("/briefing-parse"));
    extra.insert(QStringLiteral("PGPASSFILE"), passwords);
    // The project key names the server, the database and the project's id.
    const QString key = QStringLiteral("postgresql://%1:%2/%3/project/%4")
                            .arg(login.host)
                            .arg(login.port)
                            .arg(login.database)
                            .arg(office.projectId);
    const QString book = out(QStringLiteral("server.pdf"));
    const Run exported =
        run({QStringLiteral("--export-pdf"), key, book, QStringLiteral("--folder"), QStringLiteral("A")},
            extra, copy);
    QVERIFY2(exported.status == 0, qPrintable(exported.err));
    QCOMPARE(outlineOfFile(book), QStringLiteral("a1@1 B(b1@2 b2@3) a2@4"));

    // A project of another server is refused before anything is asked of it.
    const Run elsewhere = run({QStringLiteral("--export-pdf"),
                               QStringLiteral("postgresql://elsewhere.invalid:5432/team/project/1"),
                               out(QStringLiteral("elsewhere.pdf"))},
                              extra, copy);
    QCOMPARE(elsewhere.status, 3);
    QVERIFY2(elsewhere.err.contains(QStringLiteral("不在程序所用素材库的服务器上")),
             qPrintable(elsewhere.err));
}

void TestHeadless::exportDocxMirrorsTheIndex()
{
    // The folder does not exist yet; the export creates it.
    const QString folder = out(QStringLiteral("docx/全部"));
    const Run exported = run({QStringLiteral("--export-docx"), folder, m_project});
    QCOMPARE(exported.status, 0);
    QVERIFY2(exported.out.startsWith(QStringLiteral("已导出 12 份交底到文件夹：")), qPrintable(exported.out));
    QCOMPARE(digestOf(m_project), m_projectDigest);
    // Hostile names stay inside the folder; alike names are numbered.
    QCOMPARE(filesBelow(folder),
             (QStringList{"A/B/b1.docx", "A/B/b2.docx", "A/a1.docx", "A/a2.docx", "Other/x1.docx",
                          "_.._逃出/_etc_passwd.docx", "_.._逃出/未命名.docx", "_CON.docx", "c1 (2).docx",
                          "c1.docx", "样式.docx", "隐藏.docx"}));
    // Folders without briefings are still made as empty directories.
    QVERIFY(QFileInfo(folder + QStringLiteral("/重名")).isDir());
    QVERIFY(QFileInfo(folder + QStringLiteral("/Other/重名")).isDir());
    // The whole docx folder holds exactly these 12 files, so no name wrote anything beside 全部.
    QCOMPARE(filesBelow(out(QStringLiteral("docx"))).size(), 12);
    // A .docx as stored; the others converted to Word 2007 by the worker.
    QCOMPARE(readFile(folder + QStringLiteral("/样式.docx")), m_styleBytes);
    for (const QString& file : filesBelow(folder))
        QVERIFY2(readFile(folder + u'/' + file).startsWith("PK\x03\x04"), qPrintable(file));
}

void TestHeadless::exportDocxOfOneFolder()
{
    const QString folder = out(QStringLiteral("docx-a"));
    // A folder that already exists is accepted as long as it is empty.
    QVERIFY(QDir().mkpath(folder)); // empty: fine
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(WorkerPrograms::abortOnVariable), QStringLiteral("a2"));
    const Run exported = run(
        {QStringLiteral("--export-docx"), folder, m_project, QStringLiteral("--folder"), QStringLiteral("A")},
        extra);
    QCOMPARE(exported.status, 1);
    QVERIFY2(exported.err.endsWith(QStringLiteral("以下交底无法导出，已跳过：\na2\n")),
             qPrintable(exported.err));
    // Paths are relative to folder A. a2 is left out because the worker aborted on it.
    QCOMPARE(filesBelow(folder), (QStringList{"B/b1.docx", "B/b2.docx", "a1.docx"}));
}

void TestHeadless::exportDocxRefusesAFolderInUse()
{
    const QString folder = out(QStringLiteral("in-use"));
    QVERIFY(QDir().mkpath(folder));
    // One file is placed there before the export.
    QVERIFY(writeFile(folder + QStringLiteral("/a1.docx"), "mine"));
    const Run exported = run({QStringLiteral("--export-docx"), folder, m_project});
    QCOMPARE(exported.status, 3);
    QVERIFY2(exported.err.startsWith(QStringLiteral("文件夹“%1”不是空的。").arg(folder)),
             qPrintable(exported.err));
    // The refusal comes before anything is written, so the existing file keeps its contents.
    QCOMPARE(filesBelow(folder), QStringList{"a1.docx"});
    QCOMPARE(readFile(folder + QStringLiteral("/a1.docx")), QByteArray("mine"));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
