#include "shell/DocxExport.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "common/SafeFileName.h"
#include "common/VerifiedFile.h"
#include "data/ProcessTempFolder.h"
#include "render/RenderWorker.h"
#include "shell/ProjectExport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

namespace {

struct Planned {
    int row = -1;     // result-set row of the briefing
    QString name;     // as the index names it
    QString relative; // its file below the target folder
};

struct Plan {
    QStringList folders; // below the target folder, parents first
    std::vector<Planned> briefings;
};

// Walks the tree below node with an explicit stack: a project from elsewhere may nest
// its folders arbitrarily deep.
Plan planOf(const RecordTreeModel& tree, const QModelIndex& scope)
{
    Plan plan;
    struct Pending {
        QModelIndex node;
        QString relative; // the folder below the target, "" for the target itself
    };
    std::vector<Pending> stack{{scope, QString()}};
    while (!stack.empty()) {
        const Pending folder = stack.back();
        stack.pop_back();
        UniqueFileNames names;
        std::vector<Pending> subfolders;
        for (int i = 0; i < tree.rowCount(folder.node); ++i) {
            const QModelIndex child = tree.index(i, 0, folder.node);
            const QString name = tree.cellText(child, QStringLiteral("Name"));
            const int kind = tree.recordKind(child);
            const QString prefix = folder.relative.isEmpty() ? QString() : folder.relative + u'/';
            if (kind == RecordKind::Briefing) {
                plan.briefings.push_back(
                    {tree.recordRow(child), name, prefix + names.take(name, QStringLiteral(".docx"))});
            } else if (kind == RecordKind::Folder) {
                const QString relative = prefix + names.take(name);
                plan.folders << relative;
                subfolders.push_back({child, relative});
            }
        }
        // Reversed onto the stack, so folders are visited in tree order.
        stack.insert(stack.end(), subfolders.rbegin(), subfolders.rend());
    }
    return plan;
}

// The target folder, made when missing; one that holds anything is refused.
QDir prepareTarget(const QString& target)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        throw AppError(QStringLiteral("“%1”不是文件夹。请指定一个新的或空的文件夹。").arg(target));
    if (info.isDir() &&
        !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw AppError(
            QStringLiteral("文件夹“%1”不是空的。为了不覆盖其中的文件，请指定一个新的或空的文件夹。")
                .arg(target));
    if (!QDir().mkpath(target))
        throw AppError(QStringLiteral("无法建立文件夹“%1”。").arg(target));
    return QDir(QFileInfo(target).canonicalFilePath());
}

// The file below root, refused when its path would lead anywhere else.
QString inside(const QDir& root, const QString& relative)
{
    const QString path = QDir::cleanPath(root.filePath(relative));
    if (!path.startsWith(root.path() + u'/'))
        throw AppError(QStringLiteral("名称“%1”会写到导出文件夹之外，已跳过。").arg(relative));
    return path;
}

bool isZipPackage(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

} // namespace

namespace DocxExport {

QString skippedMessage(const QStringList& names)
{
    return QStringLiteral("以下交底无法导出，已跳过：\n") + names.join(u'\n');
}

DocxExportResult write(ProjectExport& project, qint64 folderId, const QString& target, RenderWorker& worker,
                       const DocxExportProgress& progress)
{
    const Plan plan = planOf(project.tree(), project.nodeOf(folderId));
    if (plan.briefings.empty())
        throw AppError(QStringLiteral("所选范围内没有交底。"));
    const QDir root = prepareTarget(target);
    for (const QString& folder : plan.folders) {
        if (!QDir().mkpath(inside(root, folder)))
            throw AppError(QStringLiteral("无法建立文件夹“%1”。").arg(root.filePath(folder)));
    }
    QTemporaryDir work(ProcessTempFolder::exchangeFolder() + QStringLiteral("docx-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(work.errorString()));

    DocxExportResult result;
    const int total = int(plan.briefings.size());
    for (int n = 0; n < total; ++n) {
        const Planned& briefing = plan.briefings[size_t(n)];
        if (progress)
            progress(n, total, briefing.name);
        try {
            project.index().moveTo(briefing.row);
            const QByteArray stored = project.index().value(QStringLiteral("OLE")).toByteArray();
            const QString file = inside(root, briefing.relative);
            // A .docx is the user's own document as stored; anything else is read by the
            // engine in the worker, never here.
            if (isZipPackage(stored)) {
                VerifiedFile::write(file, stored);
            } else {
                const QString source = work.filePath(QStringLiteral("%1.dat").arg(n));
                const QString converted = work.filePath(QStringLiteral("%1.docx").arg(n));
                VerifiedFile::write(source, stored);
                worker.convertToWord(source, converted, briefing.name);
                VerifiedFile::copy(converted, file);
                QFile::remove(source);
                QFile::remove(converted);
            }
            ++result.written;
        } catch (const AppError&) {
            result.skipped << briefing.name;
        }
    }
    if (progress)
        progress(total, total, QString());
    return result;
}

} // namespace DocxExport
