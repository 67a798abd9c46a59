/*
 * Checks the program as it is installed. initTestCase lays it out twice: once with cmake --install
 * below a temporary prefix, and once by building the .deb with cpack and extracting it with
 * dpkg-deb. The tests then run against those two trees. Tests whose data function is trees_data
 * run once per tree, while the file-list and desktop-integration checks read only the prefix.
 * Programs are started with QProcess in an environment with no display and with HOME set to a
 * temporary folder, so each run starts without the user's settings. The three temporary folders
 * live as long as the test object, so every test sees what initTestCase made.
 */
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "support/Files.h"
#include "support/FullDisk.h"
#include "support/PdfOutline.h"
#include "support/ReadOnlyMount.h"
#include "worker/WorkerChannel.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <unistd.h>

namespace {

// Used to build the icon file names below, such as share/icons/hicolor/16x16/apps/<appId>.png.
const QString appId = QStringLiteral("cn.mochuan.briefing");

// Every file below folder with its size, to see that nothing was written there.
QStringList inventory(const QString& folder)
{
    // Each entry holds the path and the size, so a file that was rewritten with a different length
    // also shows up as a change.
    QStringList files;
    // QDir::Hidden is included so dot-files the program might create, such as .config, are counted
    // too.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files << QStringLiteral("%1 %2").arg(file.filePath()).arg(file.size());
    }
    // QDirIterator gives no fixed order, so the list is sorted before two inventories are compared
    // with QCOMPARE.
    files.sort();
    return files;
}

// An environment as on a desktop without one: no display, the user's folders below home.
QProcessEnvironment userEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these removed, Qt finds no display, and the program falls back to folders below HOME
    // such as $HOME/.config; the tests read the recent list from there.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    return environment;
}

// Runs a command to its end; false with what it printed when it fails. output: what it
// wrote on standard output.
bool runs(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
          int timeout = 300000)
{
    // A non-zero exit, a crash or a run longer than timeout (5 minutes by default) all count as
    // failure.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool done = process.waitForFinished(timeout);
    // Standard output is read after the process ends, so output gets everything the command
    // printed.
    const QByteArray printed = process.readAllStandardOutput();
    if (output)
        *output = printed;
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Both standard output and standard error go into the warning, so a failing
        // QVERIFY(runs(...)) shows why the command failed.
        qWarning("%s %s: %s %s", qPrintable(program), qPrintable(arguments.join(u' ')), printed.constData(),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The style documents of a library file.
QByteArray firstStyle(const QString& library)
{
    // The Connection and Recordset live only for this call, so the library file is closed again
    // before the caller copies or uses it.
    Connection connection(library);
    Recordset styles(connection);
    styles.open({QStringLiteral("Select * From Template Where Tid=?"), {1}});
    // Reads the OLE column of the Template row with Tid 1; the result is empty when that row is
    // missing, and callers check this with QVERIFY(!style.isEmpty()).
    return styles.recordCount() > 0 ? styles.value(QStringLiteral("OLE")).toByteArray() : QByteArray();
}

} // namespace

// The program as `cmake --install` lays it out below a fresh prefix, and as the built
// .deb holds it (extracted with dpkg-deb), started from there.
class TestInstalled : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every test, and all later tests depend on both trees it makes; a failed
    // QVERIFY here stops the whole run.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        // Merged channels let readAll() below return the install log, with its errors, in one
        // piece when the install fails.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                                      QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());

        // The package as scripts/package.sh makes it, unpacked as dpkg would.
        QVERIFY(m_package.isValid() && m_debRoot.isValid());
        // cpack writes the package into m_package; -B keeps it out of the build folder.
        QVERIFY(
            runs(QStringLiteral(CPACK_COMMAND),
                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                  QStringLiteral(BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), m_package.path()}));
        // Exactly one package must match the pattern; otherwise debs.first() would pick one of
        // several packages, or none.
        const QStringList debs = QDir(m_package.path()).entryList({QStringLiteral("briefing_*.deb")});
        QCOMPARE(debs.size(), 1);
        // dpkg-deb -x only unpacks the files; no package scripts run. That is why
        // fileTypeOpensTheProgram runs the database updates itself.
        QVERIFY(runs(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("-x"), m_package.filePath(debs.first()), m_debRoot.path()}));
        // The extracted tree keeps the /usr layout, so its installed root is usr and not the
        // extraction folder itself.
        QVERIFY(QFileInfo(m_debRoot.filePath(QStringLiteral("usr/bin/briefing"))).isExecutable());
    }

    // Each installed tree: the prefix of `cmake --install` and the .deb's /usr.
    void trees_data()
    {
        // Every row gives the root of one tree. Tests that take it join relative paths such as
        // bin/briefing onto it.
        QTest::addColumn<QString>("tree");
        // Row names like "prefix" and "deb" appear in failure messages, to show which tree failed.
        QTest::newRow("prefix") << m_prefix.path();
        QTest::newRow("deb") << m_debRoot.filePath(QStringLiteral("usr"));
    }

    // Checks the prefix tree only. Each row is a relative path, plus an expected icon edge in
    // pixels, or 0 when the file is not a PNG.
    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize"); // 0: not a PNG
        for (const char* path :
             {"bin/briefing", "bin/briefing-render", "bin/briefing-parse", "share/briefing/Data/JDInfo.qdf",
              "share/briefing/Data/JDTemplet.qdf", "share/briefing/Source/技术交底内容.pdf",
              "share/briefing/INSTALLED", "share/applications/cn.mochuan.briefing.desktop",
              "share/mime/packages/cn.mochuan.briefing.xml",
              "share/metainfo/cn.mochuan.briefing.metainfo.xml",
              "share/icons/hicolor/scalable/apps/cn.mochuan.briefing.svg", "share/man/man1/briefing.1.gz",
              "share/man/man1/briefing-render.1.gz", "share/man/man1/briefing-parse.1.gz",
              "share/doc/briefing/copyright", "share/doc/briefing/changelog.gz",
              "share/lintian/overrides/briefing", "share/briefing/help/index.html",
              "share/briefing/help/style.css"})
            QTest::newRow(path) << QString::fromUtf8(path) << 0;
        // Adds seven rows, one per hicolor size. For 48, %1 is used twice, which gives the folder
        // 48x48.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString path = QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId);
            QTest::newRow(qPrintable(path)) << path << size;
        }
    }

    // Each file must exist and be non-empty. Files under bin/ must also be executable, and PNG
    // icons must decode to a square of exactly iconSize pixels.
    void installedFiles()
    {
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        const QFileInfo file(m_prefix.filePath(path));
        QVERIFY2(file.isFile(), qPrintable(path));
        QVERIFY(file.size() > 0);
        if (path.startsWith(QLatin1String("bin/")))
            QVERIFY(file.isExecutable());
        // A file that does not decode as an image gives a null QImage of size 0x0, so the
        // comparison fails as well.
        if (iconSize)
            QCOMPARE(QImage(file.filePath()).size(), QSize(iconSize, iconSize));
        // The bundled files are the build's pristine ones.
        if (path.startsWith(QLatin1String("share/briefing/Data/")) ||
            path.contains(QLatin1String("/Source/")))
            QCOMPARE(readFile(file.filePath()), readFile(QStringLiteral(BRIEFING_PROGRAM_DIR "/") +
                                                         path.mid(QStringLiteral("share/briefing/").size())));
    }

    // Each row is one line that must appear in the .desktop file, in the MIME package or in the
    // metainfo file of the prefix tree.
    void desktopIntegration_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        const QString desktop = QStringLiteral("share/applications/cn.mochuan.briefing.desktop");
        for (const char* line : {"Exec=briefing %F", "Name[zh_CN]=墨川施工交底", "Categories=Office;",
                                 "MimeType=application/x-briefing-project;", "Icon=cn.mochuan.briefing"})
            QTest::newRow(line) << desktop << QString::fromUtf8(line);
        const QString mime = QStringLiteral("share/mime/packages/cn.mochuan.briefing.xml");
        // Both *.KXF and *.kxf are listed, so file names with either case of the extension map to
        // the project type.
        for (const char* line : {"<glob pattern=\"*.KXF\"", "<glob pattern=\"*.kxf\"",
                                 "<comment xml:lang=\"zh_CN\">墨川施工交底工程文件</comment>",
                                 "<icon name=\"cn.mochuan.briefing\"/>"})
            QTest::newRow(line) << mime << QString::fromUtf8(line);
        // This row checks that the metainfo file names release 2.0, the same version --version
        // prints.
        QTest::newRow("metainfo release") << QStringLiteral("share/metainfo/cn.mochuan.briefing.metainfo.xml")
                                          << "<release version=\"2.0\"";
    }

    // Reads the file as UTF-8 because several expected lines hold Chinese text. The check is only
    // that the text contains the line, so its position and the attributes after it do not matter.
    void desktopIntegration()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        const QString text = QString::fromUtf8(readFile(m_prefix.filePath(path)));
        QVERIFY2(text.contains(line), qPrintable(line));
    }

    // --version and --help answer without a display, from the installed program.
    void versionWithoutDisplay()
    {
        QProcess program;
        // HOME points at a path below the prefix that this test does not create. The two flags
        // must answer without a display and without a settings folder.
        program.setProcessEnvironment(userEnvironment(m_prefix.filePath(QStringLiteral("nohome"))));
        program.start(m_prefix.filePath(QStringLiteral("bin/briefing")), {QStringLiteral("--version")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        // trimmed() drops the final newline, so exactly three lines remain: the program name with
        // its version, the document engine's version, and the Qt version.
        const QStringList lines =
            QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("墨川施工交底管理软件 2.0"));
        // Only the major.minor start of the engine line is checked, so any engine release passes.
        QVERIFY2(lines.at(1).contains(QRegularExpression(QStringLiteral("^LibreOffice \\d+\\.\\d+"))),
                 qPrintable(lines.at(1)));
        // The Qt line must match the Qt the test itself runs with, qVersion(), so the installed
        // program must load the same Qt at run time.
        QCOMPARE(lines.at(2), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));

        // The QProcess is reused; the previous run has finished, so it can be started again.
        program.start(m_prefix.filePath(QStringLiteral("bin/briefing")), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("--version"));
    }

    // The installed workers start their engine (the installed program once crashed as
    // the engine started: its libraries were looked for in the wrong folder) and read
    // documents: a style of the installed library rendered to PDF, and composed.
    void installedWorkersWork_data() { trees_data(); }

    // Runs once per tree. Each worker is given that tree's own copy of the library, so a tree with
    // misplaced engine libraries fails here.
    void installedWorkersWork()
    {
        QFETCH(QString, tree);
        const QDir installed(tree);
        QTemporaryDir home;
        // The exchange folder is where the render worker is allowed to read and write. Both its
        // source and its target are placed inside it.
        const QString exchange = home.filePath(QStringLiteral("exchange"));
        QVERIFY(QDir().mkpath(exchange));
        const QByteArray style =
            firstStyle(installed.filePath(QStringLiteral("share/briefing/Data/JDInfo.qdf")));
        QVERIFY(!style.isEmpty());
        // The style bytes are stored as .docx, so the render worker reads them as a
        // word-processing document.
        QVERIFY(writeFile(exchange + QStringLiteral("/style.docx"), style));

        WorkerRequest render(WorkerTask::render);
        render.source = exchange + QStringLiteral("/style.docx");
        render.target = exchange + QStringLiteral("/style.pdf");
        render.name = QStringLiteral("样式");
        WorkerChannel renderer(installed.filePath(QStringLiteral("bin/briefing-render")),
                               {QStringLiteral("--exchange"), exchange});
        renderer.setEnvironment(userEnvironment(home.path()));
        // The worker must report success, at least one page, and a target that starts with the PDF
        // magic bytes %PDF.
        const WorkerAnswer rendered = renderer.ask(render);
        QVERIFY2(rendered.ok, qPrintable(rendered.error));
        QVERIFY(rendered.pages >= 1);
        QVERIFY(readFile(render.target).startsWith("%PDF"));

        // The parse worker gets the same style as raw bytes in the request, not as a file, so it
        // needs no exchange folder.
        WorkerRequest setStyle(WorkerTask::setStyle);
        setStyle.bytes = style;
        WorkerChannel parser(installed.filePath(QStringLiteral("bin/briefing-parse")));
        parser.setEnvironment(userEnvironment(home.path()));
        QVERIFY(parser.ask(setStyle).ok);
    }

    // Started with a temporary HOME from a prefix that cannot be written, the program
    // makes the user's library and opens the projects named on its command line.
    void startsFromReadOnlyPrefix()
    {
        // The inventory is taken before mounting, so the final comparison shows whether running
        // the program changed anything below the prefix.
        const QStringList before = inventory(m_prefix.path());
        // The prefix is mounted read-only over itself. Where mounting is not allowed, the test is
        // skipped instead of failed.
        ReadOnlyMount readOnly(m_prefix.path(), m_prefix.path());
        if (!readOnly.isValid())
            QSKIP("a read-only bind mount is not allowed here");
        // This checks that the mount really took effect before the program is started.
        QVERIFY(!QFileInfo(m_prefix.filePath(QStringLiteral("share/briefing"))).isWritable());

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString documents = home.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(documents));
        // The run folder becomes XDG_RUNTIME_DIR. Qt expects that folder to be owned by the user
        // with mode 0700, which the permissions below give it.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        QVERIFY(QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                                QFileDevice::WriteOwner |
                                                                                QFileDevice::ExeOwner));
        const QString emptyProject = m_prefix.filePath(QStringLiteral("share/briefing/Data/JDTemplet.qdf"));
        // Two copies of the empty project, one with a Chinese name and upper-case .KXF and one
        // with lower-case .kxf, to cover both name forms on the command line.
        QVERIFY(QFile::copy(emptyProject, documents + QStringLiteral("/甲工程.KXF")));
        QVERIFY(QFile::copy(emptyProject, documents + QStringLiteral("/b.kxf")));
        // The copies are made owner read-write, whatever permissions were carried over from the
        // read-only tree, so the program can open them for writing.
        QVERIFY(QFile::setPermissions(documents + QStringLiteral("/甲工程.KXF"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(QFile::setPermissions(documents + QStringLiteral("/b.kxf"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QProcess program;
        QProcessEnvironment environment = userEnvironment(home.path());
        // offscreen lets the real window open with no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        program.setProcessEnvironment(environment);
        // The projects are passed by relative name, so they resolve against this working folder.
        // The recent list must then hold their absolute paths.
        program.setWorkingDirectory(documents);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(m_prefix.filePath(QStringLiteral("bin/briefing")),
                      {QStringLiteral("甲工程.KXF"), QStringLiteral("b.kxf")});
        QVERIFY(program.waitForStarted());

        // A project is in the recent list once its window is open (written at once).
        const QString recent = home.filePath(QStringLiteral(".config/briefing/Info.SYS"));
        const auto opened = [&] {
            const QString list = QString::fromUtf8(readFile(recent));
            return list.contains(documents + QStringLiteral("/甲工程.KXF")) &&
                   list.contains(documents + QStringLiteral("/b.kxf"));
        };
        // Waits up to 60 seconds, and stops early if the program exits. The two checks after it
        // separate "it crashed" from "it runs but opened nothing", and print the merged output
        // either way.
        QTRY_VERIFY2_WITH_TIMEOUT(opened() || program.state() == QProcess::NotRunning, "no project opened",
                                  60000);
        QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
        QVERIFY2(opened(), program.readAll().constData());

        // The user's library, made on first start in $HOME/.local/share, must be a byte-for-byte
        // copy of the installed one.
        const QString library = home.filePath(QStringLiteral(".local/share/briefing/JDInfo.qdf"));
        QCOMPARE(readFile(library),
                 readFile(m_prefix.filePath(QStringLiteral("share/briefing/Data/JDInfo.qdf"))));
        // The program is killed rather than closed; anything it wrote under the prefix before that
        // still shows in the inventory.
        program.kill();
        program.waitForFinished();
        QCOMPARE(inventory(m_prefix.path()), before);
    }

    // From each tree, as the user meets it: the installation checks itself (the window's
    // engine shows and prints a document, the workers answer), and the PDF book of a
    // project is made through the installed worker, without a display.
    void selfCheck_data() { trees_data(); }

    // Runs the installed program with --self-check once per tree. The output must be exactly the
    // six status lines, each reporting success, in this order.
    void selfCheck()
    {
        QFETCH(QString, tree);
        QTemporaryDir home;
        QByteArray output;
        QVERIFY(runs(QDir(tree).filePath(QStringLiteral("bin/briefing")), {QStringLiteral("--self-check")},
                     &output, userEnvironment(home.path())));
        // SkipEmptyParts drops the empty piece after the final newline, so only real lines are
        // compared.
        const QStringList lines = QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{QStringLiteral("文档引擎：正常"), QStringLiteral("显示与导出PDF：正常"),
                                     QStringLiteral("工作进程：正常"), QStringLiteral("字体：正常"),
                                     QStringLiteral("可写文件夹：正常"), QStringLiteral("素材库：正常")}));
    }

    void bookFromInstalledTree_data() { trees_data(); }

    void bookFromInstalledTree()
    {
        QFETCH(QString, tree);
        const QDir installed(tree);
        QTemporaryDir home;
        // The project is named with a .KXF extension, and --export-pdf reads it from the temporary
        // HOME.
        const QString project = home.filePath(QStringLiteral("滨江花园.KXF"));
        QVERIFY(
            QFile::copy(installed.filePath(QStringLiteral("share/briefing/Data/JDTemplet.qdf")), project));
        QVERIFY(QFile::setPermissions(project, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QByteArray style =
            firstStyle(installed.filePath(QStringLiteral("share/briefing/Data/JDInfo.qdf")));
        QVERIFY(!style.isEmpty());
        {
            Connection connection(project);
            Recordset index(connection);
            index.open(Statements::indexAll());
            // Appends a folder at the top level (parent 0), then two briefings inside it, both
            // using the library's first style.
            const qint64 folder = DocumentRecords::appendFolder(index, QStringLiteral("模板工程"), 0);
            DocumentRecords::appendBriefing(index, QStringLiteral("模板安装交底"), folder, style);
            DocumentRecords::appendBriefing(index, QStringLiteral("模板拆除交底"), folder, style);
        }
        const QString book = home.filePath(QStringLiteral("book.pdf"));
        QVERIFY(runs(installed.filePath(QStringLiteral("bin/briefing")),
                     {QStringLiteral("--export-pdf"), project, book}, nullptr, userEnvironment(home.path())));
        // The PDF outline must show the folder with the two briefings as children, in the order
        // they were appended, on pages 1 and 2; each style fills one page.
        QCOMPARE(outlineOfFile(book), QStringLiteral("模板工程(模板安装交底@1 模板拆除交底@2)"));
    }

    // A project file resolves to the program's file type by its name although its bytes
    // say SQLite, and xdg-open starts the program on it where no desktop environment
    // is set (a bare window manager), after the package's triggers have run.
    void fileTypeOpensTheProgram_data() { trees_data(); }

    // Runs once per tree. The MIME and desktop databases are built inside the tree, so only that
    // tree's files decide the file type and the handler.
    void fileTypeOpensTheProgram()
    {
        QFETCH(QString, tree);
        const QDir installed(tree);
        // These updates are what the package's triggers would do on a real install. dpkg-deb -x
        // does not run them.
        QVERIFY(
            runs(QStringLiteral("update-mime-database"), {installed.filePath(QStringLiteral("share/mime"))}));
        QVERIFY(runs(QStringLiteral("update-desktop-database"),
                     {installed.filePath(QStringLiteral("share/applications"))}));
        QTemporaryDir home;
        const QString project = home.filePath(QStringLiteral("乙工程.KXF"));
        QVERIFY(
            QFile::copy(installed.filePath(QStringLiteral("share/briefing/Data/JDTemplet.qdf")), project));
        QVERIFY(QFile::setPermissions(project, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QProcessEnvironment environment = userEnvironment(home.path());
        // With these removed, xdg-open and xdg-mime find no known desktop and use their generic
        // lookup through the MIME and desktop databases.
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            environment.remove(QString::fromLatin1(name));
        // The tree's share comes first, so its MIME type and .desktop file are found ahead of any
        // system-wide ones.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           installed.filePath(QStringLiteral("share")) + QStringLiteral(":/usr/share"));
        // The tree's bin comes first on PATH, so Exec=briefing in the .desktop file starts the
        // installed program and not another one.
        environment.insert(QStringLiteral("PATH"), installed.filePath(QStringLiteral("bin")) + u':' +
                                                       environment.value(QStringLiteral("PATH")));
        QByteArray type;
        QVERIFY(runs(QStringLiteral("xdg-mime"),
                     {QStringLiteral("query"), QStringLiteral("filetype"), project}, &type, environment));
        // A project file's content is SQLite, so this result shows the glob in the package's MIME
        // file decides the type.
        QCOMPARE(type.trimmed(), QByteArray("application/x-briefing-project"));

        // xdg-open wants a display to be named; the program itself draws offscreen.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
        // The program draws offscreen, whatever DISPLAY says.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess open;
        open.setProcessEnvironment(environment);
        open.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that the program xdg-open starts goes with it.
        open.setChildProcessModifier([] { ::setpgid(0, 0); });
        open.start(QStringLiteral("xdg-open"), {project});
        QVERIFY(open.waitForStarted());
        const QString recent = home.filePath(QStringLiteral(".config/briefing/Info.SYS"));
        // Opening counts once the recent list names the project, or the wait ends when xdg-open
        // exits. At most 60 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(QString::fromUtf8(readFile(recent)).contains(project) ||
                                      open.state() == QProcess::NotRunning,
                                  "the project did not open", 60000);
        // The result is read before the kill, so a program that had opened the project still
        // counts, even though it is then stopped.
        const bool opened = QString::fromUtf8(readFile(recent)).contains(project);
        // The group is killed only while xdg-open is still running.
        if (open.state() == QProcess::Running)
            ::kill(-pid_t(open.processId()), SIGKILL);
        open.waitForFinished();
        QVERIFY2(opened, open.readAll().constData());
    }

private:
    // The cmake --install prefix. The startup test mounts it read-only, and each test reads from
    // it.
    QTemporaryDir m_prefix;
    // Holds the .deb that cpack builds; the test reads it only to extract it.
    QTemporaryDir m_package;
    // The extracted package. Its usr folder is the second tree given to the tests.
    QTemporaryDir m_debRoot;
};

// Builds main for this test object.
QTEST_MAIN_WITH_MOUNTS(TestInstalled)
#include "tst_installed.moc"
