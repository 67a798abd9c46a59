/*
 * Runs the command-line exports and the installation self-check without a window, printing results
 * to stdout and progress and problems to stderr. Each export opens its project through
 * ExportedProject, which either opens a project file or logs in to the team's server and wraps
 * that connection. It then passes a folder, a ProgressLines callback and a renderer to PdfBook or
 * DocxExport. Every AppError raised along the way is caught in the export function, printed and
 * turned into CommandLine::Failed, and skipped briefings are reported after the summary line.
 */
#include "shell/HeadlessActions.h"

#include "common/AppError.h"
#include "data/ProgramPaths.h"
#include "data/ProjectLocation.h"
#include "model/Project.h"
#include "render/PdfBook.h"
#include "render/RenderPool.h"
#include "render/RenderWorker.h"
#include "shell/CommandLine.h"
#include "shell/DocxExport.h"
#include "shell/InstallationCheck.h"
#include "shell/LibrarySettings.h"
#include "shell/PasswordKeyring.h"
#include "shell/ProjectExport.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

namespace {

void print(std::FILE* stream, const QString& text)
{
    // Converted to the local 8-bit encoding, with a newline added only when one is missing; the
    // flush makes each line appear at once even when the stream is piped.
    const QByteArray bytes = text.toLocal8Bit() + (text.endsWith(u'\n') ? "" : "\n");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// "(3/20) 名称" for each briefing as it is handed out.
class ProgressLines {
public:
    // The done count is ignored: m_started counts the calls that carry a name, so the third one
    // with total 20 prints "(3/20) name". The final call with an empty name, as DocxExport makes
    // it, prints nothing.
    void operator()(int, int total, const QString& name)
    {
        if (!name.isEmpty())
            print(stderr, QStringLiteral("(%1/%2) %3").arg(++m_started).arg(total).arg(name));
    }

private:
    int m_started = 0;
};

// The project a command names: a file, or a project on the team's server opened
// read-only as the window opens it.
class ExportedProject {
public:
    explicit ExportedProject(const QString& project)
    {
        if (!HeadlessActions::isServerProject(project)) {
            m_export = std::make_unique<ProjectExport>(project);
            return;
        }
        m_server = std::make_unique<Project>(HeadlessActions::serverLocationOf(project));
        // The password may be empty; see keyringPassword.
        m_server->open(true, HeadlessActions::keyringPassword(m_server->location().server()));
        m_export = std::make_unique<ProjectExport>(m_server->connection(), m_server->indexStatement(),
                                                   m_server->overviewStatement());
    }

    ProjectExport& operator*() { return *m_export; }
    ProjectExport* operator->() { return m_export.get(); }
    // For a server project, the book reads the index through the server project's statement
    // instead of the one the export supplies.
    PdfBookOptions bookOptions()
    {
        PdfBookOptions options = m_export->bookOptions();
        if (m_server)
            options.index = m_server->indexStatement();
        return options;
    }

private:
    // Declared first: the export borrows its connection.
    std::unique_ptr<Project> m_server;
    // Members are destroyed in reverse order, so m_export goes before the m_server whose
    // connection it uses.
    std::unique_ptr<ProjectExport> m_export;
};

void noteOpenElsewhere(const ProjectExport& project, const QString& path)
{
    // Only a note: the export goes on.
    if (project.isOpenElsewhere())
        print(stderr, QStringLiteral("提示：工程文件“%1”已在另一个程序窗口中打开，导出的是其中已保存的内容。")
                          .arg(path));
}

} // namespace

namespace HeadlessActions {

bool isServerProject(const QString& project)
{
    // The prefix test is case-sensitive.
    return project.startsWith(QLatin1String("postgresql://"));
}

ProjectLocation serverLocationOf(const QString& key)
{
    const LibrarySettings settings = LibrarySettings::read(ProgramPaths::ofApplication().configFile());
    const ProjectLocation location = ProjectLocation::ofServerKey(key, settings.server);
    // An empty location means the key does not parse as a server project's key.
    if (location.isEmpty())
        throw AppError(QStringLiteral("“%1”不是服务器上的工程。服务器上的工程写作 "
                                      "postgresql://服务器:端口/数据库/project/编号。")
                           .arg(key));
    // The login is the team library's: its user and encryption, for its server only.
    if (settings.kind != LibrarySettings::Kind::Server || !settings.server.isComplete() ||
        location.server() != settings.server)
        throw AppError(QStringLiteral("工程“%1”不在程序所用素材库的服务器上。\n"
                                      "请先在程序的“资源 › 素材库设置”中改用该服务器上的素材库。")
                           .arg(key));
    // Reached only when the key's server is the complete server of a server-kind library.
    return location;
}

QString keyringPassword(const ServerAddress& address)
{
    // Without one, libpq's own password file (~/.pgpass, PGPASSFILE) may still log in.
    QString password;
    // The result of read is ignored; password stays empty when the keyring has none for this
    // address.
    PasswordKeyring::program().read(address, password);
    return password;
}

QString defaultPdfOf(const QString& project)
{
    const QFileInfo info(project);
    // completeBaseName drops only the last suffix, so "d/a.v2.prj" gives "d/a.v2.pdf", made
    // absolute beside the project.
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

int selfCheck(const ProgramPaths& paths)
{
    InstallationCheck check(paths);
    const QList<InstallationCheck::Result> results =
        check.run([](const InstallationCheck::Result& result) { print(stdout, result.line()); });
    return InstallationCheck::passed(results) ? CommandLine::Success : CommandLine::Failed;
}

int exportPdf(const CommandLine& line)
{
    // The default is worked out from the command's text before the project is opened.
    const QString target = line.target.isEmpty() ? defaultPdfOf(line.project) : line.target;
    try {
        ExportedProject project(line.project);
        // Compared once the project is known to exist (two missing files compare equal).
        if (!isServerProject(line.project) &&
            QFileInfo(target).canonicalFilePath() == QFileInfo(line.project).canonicalFilePath())
            throw AppError(QStringLiteral("输出的 PDF 文件不能是工程文件本身。"));
        noteOpenElsewhere(*project, line.project);
        const qint64 folder = project->folderNamed(line.folder);
        // A worker per core, as in the window.
        RenderPool pool;
        ProgressLines progress;
        const PdfBookResult result =
            PdfBook::write(project->connection(), folder, target, pool, project.bookOptions(),
                           [&](int done, int total, const QString& name) {
                               progress(done, total, name);
                               // Always true, so the PDF is never cancelled from here; the
                               // callback only prints progress.
                               return true;
                           });
        print(stdout, QStringLiteral("已导出 %1 份交底，共 %2 页：%3")
                          .arg(result.briefings)
                          .arg(result.pages)
                          .arg(QDir::toNativeSeparators(target)));
        if (!result.skipped.isEmpty()) {
            print(stderr, PdfBook::skippedMessage(result.skipped));
            // For a PDF any skip gives SomeSkipped, whatever the page count.
            return CommandLine::SomeSkipped;
        }
        return CommandLine::Success;
    } catch (const AppError& error) {
        print(stderr, error.message());
        return CommandLine::Failed;
    }
}

int exportDocx(const CommandLine& line)
{
    try {
        ExportedProject project(line.project);
        noteOpenElsewhere(*project, line.project);
        const qint64 folder = project->folderNamed(line.folder);
        RenderWorker worker;
        ProgressLines progress;
        // The target is used as given, with no default; DocxExport refuses a folder that already
        // holds anything.
        const DocxExportResult result = DocxExport::write(*project, folder, line.target, worker, progress);
        print(stdout, QStringLiteral("已导出 %1 份交底到文件夹：%2")
                          .arg(result.written)
                          .arg(QDir::toNativeSeparators(line.target)));
        if (!result.skipped.isEmpty()) {
            print(stderr, DocxExport::skippedMessage(result.skipped));
            // Example: 0 written and 3 skipped gives Failed; 5 written and 1 skipped gives
            // SomeSkipped.
            return result.written > 0 ? CommandLine::SomeSkipped : CommandLine::Failed;
        }
        return CommandLine::Success;
    } catch (const AppError& error) {
        print(stderr, error.message());
        return CommandLine::Failed;
    }
}

} // namespace HeadlessActions
