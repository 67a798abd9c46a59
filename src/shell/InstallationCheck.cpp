/*
 * Runs six installation checks in a fixed order and turns each into a result holding a name and a
 * problem text, empty when the step passed. The constructor binds each step name to a member
 * function through a lambda that captures this. run() calls the steps in turn, treats an AppError
 * or another standard exception as the step's problem, flattens the text to one line and passes
 * each result to an optional callback. The display and worker steps share one temporary folder and
 * one sample document; sampleDocument() makes them on first use and keeps them in m_work, m_sample
 * and m_sampleBytes until the check is destroyed. The engine step must come before the display
 * step, which otherwise reports that it could not be checked.
 */
#include "shell/InstallationCheck.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/ProcessTempFolder.h"
#include "data/Recordset.h"
#include "data/RecoveryCopies.h"
#include "data/Statements.h"
#include "frame/DocumentEngine.h"
#include "frame/OfficeDocument.h"
#include "render/RenderWorker.h"
#include "render/WordFileCheck.h"
#include "resources/Fonts.h"
#include "worker/WorkerChannel.h"
#include "worker/WorkerPrograms.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

// The display step answers this when the engine is not started; it points at the engine step's
// line, which comes just before it in m_steps.
const QString notChecked = QStringLiteral("未检查：文档引擎没有启动（见上一行）。");

// The Debian package of each font the engine draws a document font with.
QString packageOf(const QString& family)
{
    // Built once, on the first call. A family not in the map falls back to fonts-noto-cjk, so a
    // remedy always names some package. Both Liberation families map to one package, which fonts()
    // lists only once.
    static const QMap<QString, QString> packages = {
        {QStringLiteral("AR PL SungtiL GB"), QStringLiteral("fonts-arphic-gbsn00lp")},
        {QStringLiteral("AR PL KaitiM GB"), QStringLiteral("fonts-arphic-gkai00mp")},
        {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("fonts-wqy-microhei")},
        {QStringLiteral("Liberation Serif"), QStringLiteral("fonts-liberation2")},
        {QStringLiteral("Liberation Sans"), QStringLiteral("fonts-liberation2")},
        {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("fonts-noto-cjk")},
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("fonts-noto-cjk")},
    };
    return packages.value(family, QStringLiteral("fonts-noto-cjk"));
}

// Pixels of a painted tile that are not white: text and rules of the page.
int inkedPixels(const QImage& image)
{
    // Counts pixels whose grey level is below 200 out of 255. Pure white (255) never counts, so a
    // white-filled tile with nothing painted on it gives 0, while black text or mid grey (128)
    // counts.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qGray(image.pixel(x, y)) < 200;
    }
    return inked;
}

// Writes a small file into folder (made when missing) and removes it again.
QString writeProblem(const QString& folder)
{
    // mkpath also succeeds when the folder already exists, so one call makes a missing folder and
    // accepts an existing one. The returned phrase is shown in parentheses after the folder's
    // name.
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法建立");
    // QTemporaryFile picks a unique name from the XXXXXX template and removes the file when probe
    // goes out of scope, so the check leaves nothing behind, also on failure.
    QTemporaryFile probe(folder + QStringLiteral("/write-check-XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    // Five is the length of "check". A short write or a failed flush, such as on a full disk, is
    // reported with the device's error text.
    if (probe.write("check") != 5 || !probe.flush())
        return probe.errorString();
    return {};
}

// One line a step: the engine's and the database's messages may span two.
QString oneLine(QString text)
{
    // Each newline is either dropped or turned into a space. The next search starts at the same
    // position, not one past it, because the newline there has already been replaced. After
    // full-width punctuation the break is dropped and no space is added: "无法打开：\nx" becomes
    // "无法打开：x", while "a\nb" becomes "a b".
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at)) {
        const bool afterPunctuation = at > 0 && QStringView(u"。：；，").contains(text.at(at - 1));
        text.replace(at, 1, afterPunctuation ? QString() : QStringLiteral(" "));
    }
    // trimmed() also removes a space left by a trailing newline. An empty problem stays empty, so
    // ok() stays true.
    return text.trimmed();
}

// Several problems of one step as one sentence.
QString sentence(QStringList problems)
{
    // Each problem loses its surrounding spaces and every trailing full-width or ASCII full stop,
    // so the join puts exactly one separator between problems: {"缺A。", "缺B"} becomes "缺A；缺B。".
    for (QString& problem : problems) {
        problem = problem.trimmed();
        while (problem.endsWith(u'。') || problem.endsWith(u'.'))
            problem.chop(1);
    }
    return problems.join(QStringLiteral("；")) + QStringLiteral("。");
}

} // namespace

QString InstallationCheck::Result::line() const
{
    // For example "字体：正常" when the step passed, or "字体：" followed by the problem text when it
    // failed.
    return name + QStringLiteral("：") + (ok() ? QStringLiteral("正常") : problem);
}

InstallationCheck::InstallationCheck(const ProgramPaths& paths)
    : m_paths(paths)
{
    // The lambdas capture this, which is why copying is deleted: a copy's steps would still call
    // the original object. The engine step comes first so that showAndExport can tell an engine
    // that is not started apart from a broken display.
    m_steps = {
        {QStringLiteral("文档引擎"), [this] { return startEngine(); }},
        {QStringLiteral("显示与导出PDF"), [this] { return showAndExport(); }},
        {QStringLiteral("工作进程"), [this] { return workers(); }},
        {QStringLiteral("字体"), [this] { return fonts(); }},
        {QStringLiteral("可写文件夹"), [this] { return writableFolders(); }},
        {QStringLiteral("素材库"), [this] { return library(); }},
    };
}

// Defined here, where QTemporaryDir is a complete type, because the header only forward-declares
// it for the unique_ptr member.
InstallationCheck::~InstallationCheck() = default;

QList<InstallationCheck::Result> InstallationCheck::run(const std::function<void(const Result&)>& done)
{
    QList<Result> results;
    // Every step runs even after an earlier one fails. Each result reaches done before the next
    // step starts, so a caller can show the results line by line.
    for (const Step& step : std::as_const(m_steps)) {
        Result result{step.name, {}};
        // An exception that is neither an AppError nor a std::exception is not caught here and
        // leaves run().
        try {
            result.problem = step.run();
        } catch (const AppError& error) {
            result.problem = error.message();
        } catch (const std::exception& error) {
            result.problem = QStringLiteral("意外的错误：%1").arg(QString::fromLocal8Bit(error.what()));
        }
        // Exception messages are flattened as well, since the engine's and the database's messages
        // may span several lines.
        result.problem = oneLine(result.problem);
        results.append(result);
        if (done)
            done(result);
    }
    return results;
}

bool InstallationCheck::passed(const QList<Result>& results)
{
    // Also true for an empty list.
    return std::all_of(results.begin(), results.end(), [](const Result& result) { return result.ok(); });
}

QString InstallationCheck::libraryFile() const
{
    // Before the first start the user has no copy yet: the program makes it from the
    // bundled one.
    if (m_paths.isPerUser() && !QFileInfo::exists(m_paths.libraryDatabase()))
        return m_paths.bundledLibrary();
    return m_paths.libraryDatabase();
}

QString InstallationCheck::startEngine()
{
    // isAvailable() is only asked when the engine has not been started, so an engine that is
    // already running goes straight to office().
    DocumentEngine& engine = DocumentEngine::instance();
    if (!engine.isStarted() && !engine.isAvailable())
        return QStringLiteral("找不到 LibreOffice（%1）。请安装 libreoffice-writer，或在 Config.ini（%2）的 "
                              "[Engine] ProgramFolder 中指明其位置。")
            .arg(QDir::toNativeSeparators(engine.programFolder()),
                 QDir::toNativeSeparators(m_paths.configFile()));
    try {
        // office() is called for its side effect. An AppError it throws gets the engine folder and
        // a package hint appended.
        engine.office();
    } catch (const AppError& error) {
        return error.message() + QStringLiteral("（LibreOffice：%1）请安装完整的 libreoffice-writer 与 "
                                                "libreoffice-core（不是 -nogui 版本）。")
                                     .arg(QDir::toNativeSeparators(engine.programFolder()));
    }
    return {};
}

QString InstallationCheck::sampleDocument()
{
    // The first caller makes the file, and later calls return the same path without reading the
    // library again. A throw leaves m_sample empty, so the next step tries again and m_work is
    // replaced.
    if (!m_sample.isEmpty())
        return m_sample;
    // The folder is kept until the check is destroyed, because later steps also write shown.pdf
    // and worker.pdf into it.
    m_work =
        std::make_unique<QTemporaryDir>(ProcessTempFolder::exchangeFolder() + QStringLiteral("check-XXXXXX"));
    if (!m_work->isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(m_work->errorString()));
    // Before the first start this is the bundled library. It is opened read-only so that the check
    // does not change it.
    Connection library(libraryFile());
    library.setReadOnly(true);
    Recordset styles(library);
    try {
        styles.open(Statements::templateStyles());
    } catch (const AppError&) {
        // The library step reports why the library cannot be read; this message points there
        // rather than repeating the database error.
        throw AppError(QStringLiteral("未检查：读不出素材库中的交底样式（见“素材库”一行）。"));
    }
    if (styles.recordCount() == 0)
        throw AppError(QStringLiteral("素材库（%1）中没有交底样式，无法检查。").arg(libraryFile()));
    // Only the first style is used. Its OLE column holds the document bytes, which are kept for
    // WordFileCheck and for the parse worker.
    styles.first();
    m_sampleBytes = styles.value(QStringLiteral("OLE")).toByteArray();
    const QString path = m_work->filePath(QStringLiteral("style.docx"));
    VerifiedFile::write(path, m_sampleBytes);
    m_sample = path;
    return m_sample;
}

QString InstallationCheck::showAndExport()
{
    // Checked before sampleDocument(), so an engine that is not started neither reads the library
    // nor makes the temporary folder.
    if (!DocumentEngine::instance().isStarted())
        return notChecked;
    const QString sample = sampleDocument();
    // A team library's style comes from outside: the parsing worker looks at it before
    // this process's engine does, as it does before a briefing is shown.
    if (WordFileCheck::sniff(m_sampleBytes) != WordFileCheck::Result::word)
        return QStringLiteral(
            "素材库中的第一个样式已加密、过大或嵌套过深，无法用来检查显示。请换用另一个素材库，"
            "或在“资源 › 素材库设置”中检查素材库。");
    // An exception from opening, painting or exporting ends this step and becomes its problem in
    // run().
    OfficeDocument document(sample);
    // The first tile of the first page, as the window paints it.
    QImage tile(256, 256, QImage::Format_ARGB32_Premultiplied);
    // Filled white first, so a paint that draws nothing leaves 0 inked pixels instead of
    // uninitialised memory.
    tile.fill(Qt::white);
    // Paints the 256×256-pixel image from an area of 15360 by 15360 units starting at the
    // document's origin, so the tile shows the top-left corner of the first page.
    document.lok().paintTile(tile.bits(), tile.width(), tile.height(), 0, 0, 256 * 15 * 4, 256 * 15 * 4);
    // A single non-white pixel passes; only a tile that is entirely blank fails.
    if (inkedPixels(tile) == 0)
        return QStringLiteral("文档引擎打开了素材库中的样式，但显示出的页面是空白的。请检查 LibreOffice "
                              "的安装是否完整。");
    const QString pdf = m_work->filePath(QStringLiteral("shown.pdf"));
    document.exportPdf(pdf);
    QFile file(pdf);
    // Only the first five bytes are read. A file that is missing, cannot be opened or does not
    // begin with "%PDF" counts as not written.
    if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("%PDF"))
        return QStringLiteral("文档引擎没有写出 PDF 文件。请检查临时文件夹（%1）的剩余空间。")
            .arg(QDir::toNativeSeparators(m_work->path()));
    return {};
}

QString InstallationCheck::workers()
{
    // This step needs the library but not the engine, so it runs even when the engine step failed;
    // a missing style throws and becomes the step's problem.
    const QString sample = sampleDocument();
    QStringList problems;
    // The two workers are tried independently, and each failure adds one problem, so both can
    // appear in one sentence.
    const QString renderProgram = RenderWorker::defaultProgram();
    try {
        RenderWorker renderer(renderProgram);
        // A render that reports fewer than one page counts as a failure even when nothing is
        // thrown.
        if (renderer.render(sample, m_work->filePath(QStringLiteral("worker.pdf")), QStringLiteral("检查"),
                            {}) < 1)
            problems << QStringLiteral("生成工作进程导出的 PDF 没有页面。");
    } catch (const AppError& error) {
        problems << QStringLiteral("生成工作进程（%1）未能把文档转换为 PDF：%2")
                        .arg(QDir::toNativeSeparators(renderProgram), error.message());
    }
    const QString parseProgram = WorkerPrograms::parse();
    try {
        WorkerChannel parser(parseProgram);
        // The parse worker receives the same bytes the display step sniffed, in a setStyle
        // request. A refusal in its answer and no answer at all give different messages.
        WorkerRequest request{WorkerTask::setStyle};
        request.bytes = m_sampleBytes;
        const WorkerAnswer answer = parser.ask(request);
        if (!answer.ok)
            problems << QStringLiteral("解析工作进程（%1）读不了素材库中的样式：%2")
                            .arg(QDir::toNativeSeparators(parseProgram), answer.error);
    } catch (const AppError& error) {
        problems << QStringLiteral("解析工作进程（%1）没有回答：%2")
                        .arg(QDir::toNativeSeparators(parseProgram), error.message());
    }
    if (problems.isEmpty())
        return {};
    return sentence(problems) + QStringLiteral("请重新安装本程序：工作进程 briefing-render 与 "
                                               "briefing-parse 应在主程序旁边。");
}

QString InstallationCheck::fonts()
{
    // Compared case-insensitively, so a family listed with a different case still counts as
    // installed.
    const QStringList installed = QFontDatabase::families();
    // The font each document font is drawn with, and which document fonts need it.
    QMap<QString, QStringList> missing;
    for (const Fonts::DocumentFont& font : Fonts::documentFonts()) {
        const QString chosen = font.substitutes.constFirst();
        // Only the first substitute is checked. Document fonts drawn with the same missing family
        // are grouped under it, so they give one problem that names them all.
        if (!installed.contains(chosen, Qt::CaseInsensitive))
            missing[chosen] << font.name;
    }
    QStringList problems;
    QStringList packages;
    // QMap iterates in key order, so the problems come sorted by family name. Packages are
    // de-duplicated: both Liberation families add fonts-liberation2 only once.
    for (auto it = missing.cbegin(); it != missing.cend(); ++it) {
        problems
            << QStringLiteral("没有 %1（%2 用它显示）").arg(it.key(), it.value().join(QStringLiteral("、")));
        if (!packages.contains(packageOf(it.key())))
            packages << packageOf(it.key());
    }
    if (problems.isEmpty())
        return {};
    return sentence(problems) +
           QStringLiteral("交底的分页会与 Word 不同。请安装 %1。").arg(packages.join(u' '));
}

QString InstallationCheck::writableFolders()
{
    // Each folder comes with the word that names it in the message. The library and settings
    // entries are the folders that hold those files, not the files themselves.
    const QList<QPair<QString, QString>> folders = {
        {QStringLiteral("素材库"), QFileInfo(m_paths.libraryDatabase()).absolutePath()},
        {QStringLiteral("设置"), QFileInfo(m_paths.configFile()).absolutePath()},
        {QStringLiteral("临时文件"), ProcessTempFolder::defaultRoot()},
        {QStringLiteral("恢复副本"), RecoveryCopies::defaultFolder()},
        {QStringLiteral("文档引擎配置"), DocumentEngine::defaultProfileFolder()},
    };
    QStringList problems;
    // Every folder is tried even after one fails, so a single run lists all the folders that
    // cannot be written.
    for (const auto& [purpose, folder] : folders) {
        const QString problem = writeProblem(folder);
        if (!problem.isEmpty())
            problems << QStringLiteral("%1文件夹“%2”无法写入（%3）")
                            .arg(purpose, QDir::toNativeSeparators(QDir::cleanPath(folder)), problem);
    }
    if (problems.isEmpty())
        return {};
    return sentence(problems) + QStringLiteral("请检查这些文件夹的所有者、权限和磁盘剩余空间。");
}

QString InstallationCheck::library()
{
    // The same file the program would open, which before the first start is the bundled library.
    const QString path = libraryFile();
    if (!QFileInfo::exists(path))
        return QStringLiteral("找不到素材库“%1”。请重新安装本程序，或从备份恢复该文件。")
            .arg(QDir::toNativeSeparators(path));
    Connection library(path);
    library.setReadOnly(true);
    try {
        // Opening the two queries is the check: an unreadable file or a missing table throws, and
        // the rows themselves are never fetched.
        for (const SqlStatement& statement : {Statements::materialAll(), Statements::templateAll()}) {
            Recordset records(library);
            records.open(statement);
        }
    } catch (const AppError& error) {
        // Only the per-user copy can be moved away and made again from the bundled library at the
        // next start; for any other file the remedy is to restore it or reinstall.
        const QString remedy = m_paths.isPerUser() && path == m_paths.libraryDatabase()
                                   ? QStringLiteral("请从备份恢复该文件，或把它移走后重新启动程序"
                                                    "（程序会复制一份安装时的素材库）。")
                                   : QStringLiteral("请从备份恢复该文件，或重新安装本程序。");
        return QStringLiteral("素材库“%1”无法打开：%2 %3")
            .arg(QDir::toNativeSeparators(path), error.message(), remedy);
    }
    return {};
}
