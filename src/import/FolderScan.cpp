/*
 * Walks a folder on disk depth first with an explicit stack and builds the plan. Sub-folders are
 * recorded with the index of their parent, and each Word-named file with the index of the folder
 * holding it. Canonical paths already seen are skipped, so a link back up cannot loop. Nothing is
 * read from the files here; every verdict stays comes.
 */
#include "import/FolderScan.h"

#include "common/AppError.h"
#include "import/FolderImportPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <vector>

bool FolderScan::isWordFileName(const QString& fileName)
{
    static const QStringList suffixes{QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("docm"),
                                      QStringLiteral("dotx"), QStringLiteral("dot"),  QStringLiteral("rtf")};
    // Only the last suffix counts, so "a.b.doc" matches; lowering it makes ".DOCX" match too.
    return suffixes.contains(QFileInfo(fileName).suffix().toLower());
}

FolderImportPlan FolderScan::scan(const QString& root)
{
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir() || !rootInfo.isReadable())
        throw AppError(QStringLiteral("无法读取文件夹“%1”。请确认它存在并且可以打开。").arg(root));
    FolderImportPlan plan;
    plan.root = rootInfo.absoluteFilePath();

    struct Pending {
        QString path;
        int folder;
    };
    // An explicit stack, sub-folders pushed in reverse so that they come in name order;
    // canonical paths seen once, so a link back up ends the walk.
    std::vector<Pending> stack{{plan.root, -1}};
    // The root is seeded as seen, so a link pointing back to it is skipped.
    QSet<QString> seen{rootInfo.canonicalFilePath()};
    const QDir rootDir(plan.root);
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        // Hidden and system entries are included, and entries are sorted by name with folders
        // after files. A folder's own files are therefore appended before any of its sub-folders
        // are walked.
        const QFileInfoList entries =
            QDir(at.path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                        QDir::Name | QDir::DirsLast);
        std::vector<Pending> subfolders;
        for (const QFileInfo& entry : entries) {
            const QString relative = rootDir.relativeFilePath(entry.absoluteFilePath());
            if (entry.isDir()) {
                const QString canonical = entry.canonicalFilePath();
                // A broken link has an empty canonical path and is dropped.
                if (canonical.isEmpty() || seen.contains(canonical))
                    continue;
                seen.insert(canonical);
                // A folder is appended before it is walked, which keeps parents ahead of their
                // sub-folders, as isBelow needs.
                plan.folders.append({entry.fileName(), relative, at.folder});
                subfolders.push_back({entry.absoluteFilePath(), int(plan.folders.size() - 1)});
            } else if (isWordFileName(entry.fileName()) &&
                       !entry.fileName().startsWith(QLatin1String("~$"))) {
                // (Word's "~$" files only mark a document as open in Word.)
                ImportFile file;
                file.path = entry.absoluteFilePath();
                file.relative = relative;
                file.name = entry.completeBaseName();
                // For ".doc" the base name is empty, so the record takes the whole file name.
                // "plan.v2.docx" gives "plan.v2".
                if (file.name.isEmpty())
                    file.name = entry.fileName();
                file.folder = at.folder;
                plan.files.append(file);
            }
        }
        // For sub-folders [A, B, C] the stack gets C, B, A, so A is popped next and its whole
        // subtree comes before B.
        stack.insert(stack.end(), subfolders.rbegin(), subfolders.rend());
    }
    return plan;
}
