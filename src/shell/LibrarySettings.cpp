/*
 * Reads and writes the [Library] section of the INI config file through QSettings, one key per
 * field, trimming every text value on read and falling back to the defaults for values that are
 * out of range.
 */
#include "shell/LibrarySettings.h"

#include "common/AppError.h"

#include <QDir>
#include <QSettings>

namespace {

const QString kindKey = QStringLiteral("Library/Kind");
const QString hostKey = QStringLiteral("Library/Host");
const QString portKey = QStringLiteral("Library/Port");
const QString databaseKey = QStringLiteral("Library/Database");
const QString userKey = QStringLiteral("Library/User");
const QString sslModeKey = QStringLiteral("Library/SslMode");

QString text(const QSettings& settings, const QString& key)
{
    return settings.value(key).toString().trimmed();
}

} // namespace

LibrarySettings LibrarySettings::read(const QString& configFile)
{
    const QSettings settings(configFile, QSettings::IniFormat);
    LibrarySettings read;
    // Only "server", in any case, selects a server; any other value, or none, leaves the file
    // kind.
    if (text(settings, kindKey).compare(QLatin1String("server"), Qt::CaseInsensitive) == 0)
        read.kind = Kind::Server;
    read.server.host = text(settings, hostKey);
    bool ok = false;
    // A port that is not a number or lies outside 1..65535, such as "abc" or "70000", keeps
    // ServerAddress's default.
    const int port = text(settings, portKey).toInt(&ok);
    if (ok && port > 0 && port <= 65535)
        read.server.port = port;
    read.server.database = text(settings, databaseKey);
    read.server.user = text(settings, userKey);
    // Lower-cased before matching, so "Require" is accepted as "require"; an unknown mode keeps
    // the default.
    const QString mode = text(settings, sslModeKey).toLower();
    if (ServerAddress::sslModes().contains(mode))
        read.server.sslMode = mode;
    return read;
}

void LibrarySettings::write(const QString& configFile) const
{
    QSettings settings(configFile, QSettings::IniFormat);
    settings.setValue(kindKey, kind == Kind::Server ? QStringLiteral("server") : QStringLiteral("file"));
    settings.setValue(hostKey, server.host);
    // Written as text, which read() parses back with toInt().
    settings.setValue(portKey, QString::number(server.port));
    settings.setValue(databaseKey, server.database);
    settings.setValue(userKey, server.user);
    settings.setValue(sslModeKey, server.sslMode);
    settings.remove(QStringLiteral("Library/Password"));
    // sync() writes now, so status() can report a failed write while the caller can still keep the
    // dialog open.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw AppError(QStringLiteral("无法写入配置文件“%1”，素材库设置没有保存。")
                           .arg(QDir::toNativeSeparators(configFile)));
}
