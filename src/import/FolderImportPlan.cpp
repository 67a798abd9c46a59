/*
 * Answers questions about a scanned plan: the wording of each file's verdict, and how many files
 * that come lie under a folder, found by walking the parent links upward.
 */
#include "import/FolderImportPlan.h"

#include <QTemporaryDir>

QString FolderImportPlan::reasonText(const ImportFile& file)
{
    switch (file.verdict) {
    case ImportVerdict::comes: return {};
    case ImportVerdict::notWord: return QStringLiteral("不是 Word 文件");
    case ImportVerdict::encrypted: return QStringLiteral("文件已加密");
    case ImportVerdict::unreadable: return QStringLiteral("无法读取");
    case ImportVerdict::empty: return QStringLiteral("文件是空的");
    case ImportVerdict::tooLarge: return QStringLiteral("文件过大");
    case ImportVerdict::duplicate:
        // sameAsFile picks the wording, and sameAs names what is repeated.
        return (file.sameAsFile ? QStringLiteral("与本次导入的“%1”内容相同")
                                : QStringLiteral("与素材“%1”内容相同"))
            .arg(file.sameAs);
    }
    // Reached only for a value outside the enum.
    return {};
}

// Example with folders [A (parent -1), B (parent 0)]: isBelow(1, 0) visits 1 and then 0, so it is
// true. isBelow(-1, 0) never enters the loop and is false, because the ancestor is not -1.
bool FolderImportPlan::isBelow(int folder, int ancestor) const
{
    // Parents come before their sub-folders, so the walk up always ends.
    for (int at = folder; at >= 0; at = folders.at(at).parent) {
        if (at == ancestor)
            return true;
    }
    return ancestor < 0;
}

// Walks every file, and up the folder chain for each file that comes, on every call.
int FolderImportPlan::comingBelow(int folder) const
{
    int count = 0;
    for (const ImportFile& file : files) {
        if (file.verdict == ImportVerdict::comes && isBelow(file.folder, folder))
            ++count;
    }
    return count;
}
