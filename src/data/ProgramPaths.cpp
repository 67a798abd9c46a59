#include "data/ProgramPaths.h"

#include "data/ProcessTempFolder.h"

#include <QCoreApplication>
#include <QDir>

ProgramPaths::ProgramPaths(const QString& folder)
    : m_folder(QDir::fromNativeSeparators(folder))
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

ProgramPaths ProgramPaths::ofApplication()
{
    return ProgramPaths(QCoreApplication::applicationDirPath());
}

QString ProgramPaths::libraryDatabase() const
{
    return path(QStringLiteral("Data/JDInfo.qdf"));
}

QString ProgramPaths::projectTemplate() const
{
    return path(QStringLiteral("Data/JDTemplet.qdf"));
}

QString ProgramPaths::sysFolder() const
{
    return path(QStringLiteral("SYS/"));
}

QString ProgramPaths::tempDocument(int number) const
{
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
    return path(QStringLiteral("Source/技术交底内容.pdf"));
}

QString ProgramPaths::configFile() const
{
    return path(QStringLiteral("Config.ini"));
}

QString ProgramPaths::recentFilesList() const
{
    return path(QStringLiteral("Info.SYS"));
}
