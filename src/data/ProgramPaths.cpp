/*
 * Works out where the program's fixed files and temporary files are, for the portable or the
 * per-user layout. forProgram picks the layout from the marker file and from whether the program
 * folder is writable, the constructors fix four folder prefixes, and each accessor appends one
 * file name to one of them. Temporary names go through ProcessTempFolder::ofProcess, and
 * prepareUserFiles seeds the user's library copy.
 */
#include "data/ProgramPaths.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "data/ProcessTempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString programName = QStringLiteral("briefing");

QString asFolder(const QString& path)
{
    // Native separators become "/" and one trailing "/" is added when missing: "/opt/app" gives
    // "/opt/app/", while "/opt/app/" stays as it is.
    QString folder = QDir::fromNativeSeparators(path);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

ProgramPaths::UserFolders ProgramPaths::UserFolders::standard()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + programName,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + programName};
}

// Every prefix derives from the program folder: the library lives in its Data/, share and config
// are the folder itself, and m_perUser stays false.
ProgramPaths::ProgramPaths(const QString& folder)
    : m_folder(asFolder(folder))
    , m_share(m_folder)
    , m_data(m_folder + QStringLiteral("Data/"))
    , m_config(m_folder)
{
}

ProgramPaths::ProgramPaths(const QString& folder, const QString& share, const UserFolders& user)
    : m_folder(asFolder(folder))
    , m_share(asFolder(share))
    , m_data(asFolder(user.data))
    , m_config(asFolder(user.config))
    , m_perUser(true)
{
}

QString ProgramPaths::markerName()
{
    return QStringLiteral("INSTALLED");
}

ProgramPaths ProgramPaths::forProgram(const QString& programFolder, const UserFolders& user)
{
    const QString folder = asFolder(programFolder);
    // cleanPath resolves the "..": a program in "/usr/bin" looks for
    // "/usr/share/briefing/INSTALLED".
    const QString installed = QDir::cleanPath(folder + QStringLiteral("../share/") + programName) + u'/';
    if (QFileInfo::exists(installed + markerName()))
        return ProgramPaths(folder, installed, user);
    // Root may write anywhere but on a read-only file system; the marker says it then.
    if (QFileInfo::exists(folder + markerName()) || !QFileInfo(folder).isWritable())
        return ProgramPaths(folder, folder, user);
    return ProgramPaths(folder);
}

ProgramPaths ProgramPaths::ofApplication()
{
    return forProgram(QCoreApplication::applicationDirPath(), UserFolders::standard());
}

QString ProgramPaths::libraryDatabase() const
{
    return m_data + QStringLiteral("JDInfo.qdf");
}

QString ProgramPaths::bundledLibrary() const
{
    return m_share + QStringLiteral("Data/JDInfo.qdf");
}

QString ProgramPaths::projectTemplate() const
{
    return m_share + QStringLiteral("Data/JDTemplet.qdf");
}

QString ProgramPaths::sysFolder() const
{
    // Per-user, SYS sits in the user's data folder; portable, in the program folder.
    return (m_perUser ? m_data : m_folder) + QStringLiteral("SYS/");
}

QString ProgramPaths::tempDocument(int number) const
{
    // Number 2 gives "<process folder>Temp2.dat"; the first of these calls creates the process
    // folder.
    return ProcessTempFolder::ofProcess().path() + QStringLiteral("Temp") + QString::number(number) +
           QStringLiteral(".dat");
}

QString ProgramPaths::editTempFile() const
{
    return ProcessTempFolder::ofProcess().path() + QStringLiteral("Temp.JD");
}

QString ProgramPaths::materialInsertFile() const
{
    return ProcessTempFolder::ofProcess().path() + QStringLiteral("Temp.Mte");
}

QString ProgramPaths::styleCopy() const
{
    return ProcessTempFolder::ofProcess().path() + QStringLiteral("Temp.qdf");
}

QString ProgramPaths::referenceDocument() const
{
    return m_share + QStringLiteral("Source/技术交底内容.pdf");
}

QString ProgramPaths::userGuide() const
{
    return m_share + QStringLiteral("help/index.html");
}

QString ProgramPaths::configFile() const
{
    return m_config + QStringLiteral("Config.ini");
}

QString ProgramPaths::recentFilesList() const
{
    return m_config + QStringLiteral("Info.SYS");
}

void ProgramPaths::prepareUserFiles() const
{
    if (!m_perUser)
        return;
    for (const QString& folder : {m_data, m_config}) {
        // mkpath also succeeds on a folder that already exists, so repeated calls pass here.
        if (!QDir().mkpath(folder))
            throw AppError(QStringLiteral("无法创建用户数据文件夹“%1”。")
                               .arg(QDir::toNativeSeparators(QDir::cleanPath(folder))));
    }
    // An existing library, even one the user has changed, is never overwritten.
    if (QFileInfo::exists(libraryDatabase()))
        return;
    try {
        // Written beside and renamed into place: a start that ends halfway leaves no
        // partial library that a later start would take for the user's.
        VerifiedFile::copy(bundledLibrary(), libraryDatabase());
    } catch (const FileError& error) {
        // The FileError's reason is carried into an AppError that names the target file.
        throw AppError(QStringLiteral("无法把素材库复制到“%1”：%2")
                           .arg(QDir::toNativeSeparators(libraryDatabase()), error.reason()));
    }
}
