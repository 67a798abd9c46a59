/*
 * Copies a project file through VerifiedFile and restates any FileError as an AppError that names
 * the target.
 */
#include "shell/ProjectFileCopy.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"

void copyProjectFile(const QString& from, const QString& to)
{
    try {
        VerifiedFile::copy(from, to);
    } catch (const FileError& error) {
        throw AppError(QStringLiteral("无法复制工程文件到“%1”：%2").arg(to, error.reason()));
    }
}
