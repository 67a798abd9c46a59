#include "shell/HeadlessActions.h"

#include "common/AppError.h"
#include "render/PdfBook.h"
#include "render/RenderPool.h"
#include "render/RenderWorker.h"
#include "shell/CommandLine.h"
#include "shell/DocxExport.h"
#include "shell/InstallationCheck.h"
#include "shell/ProjectExport.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + (text.endsWith(u'\n') ? "" : "\n");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// "(3/20) 名称" for each briefing as it is handed out.
class ProgressLines {
public:
    void operator()(int, int total, const QString& name)
    {
        if (!name.isEmpty())
            print(stderr, QStringLiteral("(%1/%2) %3").arg(++m_started).arg(total).arg(name));
    }

private:
    int m_started = 0;
};

void noteOpenElsewhere(const ProjectExport& project, const QString& path)
{
    if (project.isOpenElsewhere())
        print(stderr, QStringLiteral("提示：工程文件“%1”已在另一个程序窗口中打开，导出的是其中已保存的内容。")
                          .arg(path));
}

} // namespace

namespace HeadlessActions {

QString defaultPdfOf(const QString& project)
{
    const QFileInfo info(project);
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
    const QString target = line.target.isEmpty() ? defaultPdfOf(line.project) : line.target;
    try {
        ProjectExport project(line.project);
        // Compared once the project is known to exist (two missing files compare equal).
        if (QFileInfo(target).canonicalFilePath() == QFileInfo(line.project).canonicalFilePath())
            throw AppError(QStringLiteral("输出的 PDF 文件不能是工程文件本身。"));
        noteOpenElsewhere(project, line.project);
        const qint64 folder = project.folderNamed(line.folder);
        // A worker per core, as in the window.
        RenderPool pool;
        ProgressLines progress;
        const PdfBookResult result =
            PdfBook::write(project.connection(), folder, target, pool, project.bookOptions(),
                           [&](int done, int total, const QString& name) {
                               progress(done, total, name);
                               return true;
                           });
        print(stdout, QStringLiteral("已导出 %1 份交底，共 %2 页：%3")
                          .arg(result.briefings)
                          .arg(result.pages)
                          .arg(QDir::toNativeSeparators(target)));
        if (!result.skipped.isEmpty()) {
            print(stderr, PdfBook::skippedMessage(result.skipped));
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
        ProjectExport project(line.project);
        noteOpenElsewhere(project, line.project);
        const qint64 folder = project.folderNamed(line.folder);
        RenderWorker worker;
        ProgressLines progress;
        const DocxExportResult result = DocxExport::write(project, folder, line.target, worker, progress);
        print(stdout, QStringLiteral("已导出 %1 份交底到文件夹：%2")
                          .arg(result.written)
                          .arg(QDir::toNativeSeparators(line.target)));
        if (!result.skipped.isEmpty()) {
            print(stderr, DocxExport::skippedMessage(result.skipped));
            return result.written > 0 ? CommandLine::SomeSkipped : CommandLine::Failed;
        }
        return CommandLine::Success;
    } catch (const AppError& error) {
        print(stderr, error.message());
        return CommandLine::Failed;
    }
}

} // namespace HeadlessActions
