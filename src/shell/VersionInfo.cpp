/*
 * Builds the version texts, of which text joins three lines. When the registry yields no
 * LibreOffice version, the LibreOffice line instead names the folder that was searched, in native
 * separators.
 */
#include "shell/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace VersionInfo {

QString program()
{
    return QStringLiteral(BRIEFING_VERSION);
}

QString libreOffice(const QString& programFolder)
{
    // The registry the about box of LibreOffice reads its version from.
    QFile registry(QDir(programFolder).filePath(QStringLiteral("../share/registry/main.xcd")));
    // An empty folder is rejected explicitly, because a registry path built from it would be
    // resolved against the working directory instead.
    if (programFolder.isEmpty() || !registry.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(registry.readAll());
    // The about-box key is tried first and the plain setup version only when it is missing. The
    // pattern needs the value element right after the key's attribute, and whitespace around the
    // captured text is trimmed.
    for (const char* key : {"ooSetupVersionAboutBox", "ooSetupVersion"}) {
        const QRegularExpression value(
            QStringLiteral("oor:name=\"%1\">\\s*<value>([^<]+)</value>").arg(QLatin1String(key)));
        const QRegularExpressionMatch match = value.match(text);
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return {};
}

QString qt()
{
    return QString::fromLatin1(qVersion());
}

QString text(const QString& libreOfficeFolder)
{
    const QString office = libreOffice(libreOfficeFolder);
    return QStringLiteral("墨川施工交底管理软件 %1\n").arg(program()) +
           (office.isEmpty() ? QStringLiteral("LibreOffice：未找到（%1）\n")
                                   .arg(QDir::toNativeSeparators(libreOfficeFolder))
                             : QStringLiteral("LibreOffice %1\n").arg(office)) +
           QStringLiteral("Qt %1").arg(qt());
}

} // namespace VersionInfo
