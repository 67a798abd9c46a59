/*
 * Runs a folder or zip export of a project's briefings. The target is taken as given or asked for,
 * the project is opened by a callback, and DocxExport writes the tree under a progress window. For
 * a zip, the archive is then packed from a scratch folder. Both public run overloads differ only
 * in how the ProjectExport is made, so choosing, progress, cancelling and reporting all live in
 * runOn.
 */
#include "shell/ProjectFolderExport.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "common/SafeFileName.h"
#include "data/ProcessTempFolder.h"
#include "import/FolderZip.h"
#include "import/ImportProgress.h"
#include "render/RenderWorker.h"
#include "shell/DocxExport.h"
#include "shell/ProjectExport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

const QString caption = QStringLiteral("提示");

// Thrown by the progress when the user cancels: leaves DocxExport at once.
struct Cancelled {};

QString chooseTarget(QWidget* parent, ProjectFolderExport::Form form, const QString& projectName,
                     Prompter& prompter)
{
    // The archive is offered under the project's name, in the home folder.
    const QString offered =
        projectName.isEmpty()
            ? QString()
            : QDir::home().filePath(SafeFileName::component(projectName) + QStringLiteral(".zip"));
    if (form == ProjectFolderExport::Form::zip)
        return prompter.saveFile(
            {QStringLiteral("导出为压缩包"), offered, QStringLiteral("压缩包|*.zip"), QStringLiteral("zip")});
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("导出到文件夹（新的或空的文件夹）"));
}

// The one folder at the top of an archive: the exported folder's name, or the
// project's, made safe as every exported name is.
QString archiveFolderName(const ProjectExport& project, const QString& projectName, qint64 folderId)
{
    QString name;
    // Folder 0 means the whole project. A folder whose name is blank after trimming also falls
    // back to the project's name.
    if (folderId != 0)
        name = project.tree().cellText(project.nodeOf(folderId), QStringLiteral("Name"));
    if (name.trimmed().isEmpty())
        name = projectName;
    return SafeFileName::component(name);
}

using OpenProject = std::function<std::unique_ptr<ProjectExport>()>;

bool runOn(QWidget* parent, const OpenProject& open, const QString& projectName, qint64 folderId,
           ProjectFolderExport::Form form, Prompter& prompter, const QString& target)
{
    using Form = ProjectFolderExport::Form;
    // An empty choice ends the export before anything is opened or made.
    const QString chosen = target.isEmpty() ? chooseTarget(parent, form, projectName, prompter) : target;
    if (chosen.isEmpty())
        return false;
    // A folder is written where chosen; an archive from a folder of this process's own.
    std::unique_ptr<QTemporaryDir> scratch;
    if (form == Form::zip) {
        // The archive's tree is built in a temporary folder inside the process's own temp folder.
        // QTemporaryDir removes it, with whatever was written there, when scratch goes out of
        // scope.
        scratch = std::make_unique<QTemporaryDir>(ProcessTempFolder::ofProcess().path() +
                                                  QStringLiteral("/zip-XXXXXX"));
        if (!scratch->isValid()) {
            prompter.error(caption, QStringLiteral("无法建立临时文件夹，没有导出。"));
            return false;
        }
    }
    QString folder = chosen;
    bool existed = true;
    try {
        // The project is opened inside the try, so an AppError from a missing or unusable project
        // is reported like any other failure.
        const std::unique_ptr<ProjectExport> opened = open();
        ProjectExport& project = *opened;
        if (scratch)
            folder = scratch->filePath(archiveFolderName(project, projectName, folderId));
        // This is recorded before anything is written, so a cancel knows whether the whole folder
        // or only its contents belong to this export.
        existed = QFileInfo(folder).exists();
        RenderWorker worker;
        DocxExportResult result;
        {
            // The progress window lives in its own block, so it closes before the zip is packed
            // and the summary is shown.
            ImportProgress progress(parent, QStringLiteral("正在导出"));
            result = DocxExport::write(project, folderId, folder, worker,
                                       [&](int done, int total, const QString&) {
                                           // update answers false once 取消 is pressed, and the
                                           // throw unwinds DocxExport in the middle of writing.
                                           if (!progress.update(done, total))
                                               throw Cancelled{};
                                       });
        }
        if (form == Form::zip)
            FolderZip::write(folder, chosen);
        QString text = QStringLiteral("已导出 %1 份交底到“%2”。").arg(result.written).arg(chosen);
        if (!result.skipped.isEmpty())
            text += QStringLiteral("\n\n") + DocxExport::skippedMessage(result.skipped);
        prompter.information(caption, text);
        return true;
    } catch (const Cancelled&) {
        // Only what this export made: the target was new or empty.
        QDir made(folder);
        // A folder that did not exist before is removed whole. One that existed is emptied, hidden
        // entries included, but kept.
        if (!existed) {
            made.removeRecursively();
        } else {
            for (const QFileInfo& entry :
                 made.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                entry.isDir() ? void(QDir(entry.filePath()).removeRecursively())
                              : void(QFile::remove(entry.filePath()));
        }
        prompter.information(caption, QStringLiteral("导出已取消。"));
    } catch (const AppError& error) {
        prompter.error(caption, error.message());
    }
    return false;
}

} // namespace

bool ProjectFolderExport::run(QWidget* parent, const QString& projectPath, qint64 folderId, Form form,
                              Prompter& prompter, const QString& target)
{
    // The file form opens its own read-only ProjectExport. It names the archive's folder after the
    // file's base name, so "D:/x/Bridge.KXF" gives "Bridge".
    return runOn(
        parent, [&] { return std::make_unique<ProjectExport>(projectPath); },
        QFileInfo(projectPath).completeBaseName(), folderId, form, prompter, target);
}

bool ProjectFolderExport::run(QWidget* parent, Connection& project, const SqlStatement& index,
                              const SqlStatement& overview, const QString& projectName, qint64 folderId,
                              Form form, Prompter& prompter, const QString& target)
{
    // The window form borrows the open connection, so that connection must outlive this call.
    return runOn(
        parent, [&] { return std::make_unique<ProjectExport>(project, index, overview); }, projectName,
        folderId, form, prompter, target);
}
