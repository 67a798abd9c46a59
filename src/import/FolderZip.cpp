/*
 * Writes a folder into a zip archive under a single top entry named after the folder, with Unix
 * permissions set on each entry. The archive is built in a ".part" file beside the target and
 * renamed onto it only after libzip has closed it successfully. Any failure discards the archive,
 * removes the partial file and throws AppError.
 */
#include "import/FolderZip.h"

#include "common/AppError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <zip.h>

namespace {

[[noreturn]] void fail(const QString& zipPath, const QString& why)
{
    throw AppError(QStringLiteral("无法写出压缩包“%1”：%2").arg(zipPath, why));
}

// Unpacked folders and files get the usual permissions (rwxr-xr-x, rw-r--r--), whatever
// the umask; libzip leaves folders open to everyone otherwise.
bool setMode(zip_t* archive, zip_int64_t index, bool folder)
{
    // The octal values hold the file-type bits plus the permissions. Unix zip tools read them from
    // the high 16 bits of the external attributes.
    const zip_uint32_t mode = folder ? 040755u : 0100644u;
    return zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16) == 0;
}

} // namespace

void FolderZip::write(const QString& folder, const QString& zipPath)
{
    // An existing zipPath is left in place until the new archive is fully written.
    const QString partial = zipPath + QStringLiteral(".part");
    QFile::remove(partial);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        fail(zipPath, QStringLiteral("无法建立文件。"));
    // Entries sit under one folder of the folder's own name, so unpacking does not
    // spill them into wherever the archive lies.
    const QDir root = QFileInfo(folder).dir();
    const zip_int64_t top =
        zip_dir_add(archive, QFileInfo(folder).fileName().toUtf8().constData(), ZIP_FL_ENC_UTF_8);
    if (top < 0 || !setMode(archive, top, true)) {
        zip_discard(archive);
        QFile::remove(partial);
        fail(zipPath, QStringLiteral("无法写入文件夹。"));
    }
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QFileInfo info = entries.fileInfo();
        const QByteArray name = root.relativeFilePath(path).toUtf8();
        zip_int64_t added = -1;
        // A link to a folder is neither added nor walked into, since the iterator does not follow
        // links. Entries that are neither folders nor files are skipped.
        if (info.isDir() && !info.isSymLink()) {
            added = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else if (info.isFile()) {
            // libzip reads a file source only when the archive is closed, so read errors surface
            // at zip_close.
            zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
            if (source) {
                added = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
                if (added < 0)
                    zip_source_free(source);
            }
        } else {
            continue;
        }
        if (added >= 0 && !setMode(archive, added, info.isDir()))
            added = -1;
        if (added < 0) {
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            QFile::remove(partial);
            fail(zipPath, why);
        }
    }
    if (zip_close(archive) != 0) {
        // The message is taken before zip_discard, which frees the archive.
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(partial);
        fail(zipPath, why);
    }
    // QFile::rename does not overwrite, so the old archive is removed first.
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath)) {
        QFile::remove(partial);
        fail(zipPath, QStringLiteral("无法把临时文件改名。"));
    }
}
