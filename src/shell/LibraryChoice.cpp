/*
 * Carries out the library settings' actions without any widgets: checking an address, testing a
 * connection, moving a library to and from a server, and switching the program's library source.
 * Every action that contacts a server first runs missing() and throws its message as an AppError,
 * then opens a Connection of its own. LibrarySource::current() is the shared state: applyAtStart
 * and accept change it, and download reads it to avoid overwriting the file in use. Passwords pass
 * through the PasswordKeyring, and prompts and messages go through Prompter::current().
 */
#include "shell/LibraryChoice.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/LibrarySchema.h"
#include "data/LibrarySource.h"
#include "data/ProgramPaths.h"
#include "data/Statements.h"
#include "shell/LibrarySettings.h"
#include "shell/PasswordKeyring.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

qint64 countRows(Connection& connection, QLatin1StringView table)
{
    // Forward-only because a single row is read. A failed query and a result without rows both
    // throw, with the driver's error text.
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    prepareStatement(query, Statements::rowCount(table));
    if (!query.exec() || !query.next())
        throw AppError(QStringLiteral("连接成功，但无法读取服务器上的素材库：\n%1")
                           .arg(query.lastError().text().trimmed()));
    return query.value(0).toLongLong();
}

QString canonical(const QString& path)
{
    // canonicalFilePath() is empty for a file that does not exist yet, as a download target often
    // is; the absolute path is used instead so the two paths can still be compared.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

void connectOnce(const ServerAddress& address, const QString& password)
{
    // Opens the database once to see whether it can be reached; applyAtStart catches an AppError
    // from here and tells the user.
    Connection connection;
    connection.setServer(address, password);
    connection.database();
}

} // namespace

namespace LibraryChoice {

QString settingsCaption()
{
    return QStringLiteral("素材库设置");
}

QString serverCaption()
{
    return QStringLiteral("素材库服务器");
}

QString missing(const ServerAddress& address)
{
    // Fields are checked in form order, and only the first problem is named. The port must lie in
    // 1..65535, so an unset 0 fails.
    if (address.host.isEmpty())
        return QStringLiteral("请填写素材库服务器的地址。");
    if (address.port <= 0 || address.port > 65535)
        return QStringLiteral("请填写素材库服务器的端口（1 到 65535）。");
    if (address.database.isEmpty())
        return QStringLiteral("请填写服务器上素材库的数据库名。");
    if (address.user.isEmpty())
        return QStringLiteral("请填写登录素材库服务器的用户名。");
    if (!ServerAddress::sslModes().contains(address.sslMode))
        return QStringLiteral("请选择连接素材库服务器的加密方式。");
    return {};
}

QString testConnection(const ServerAddress& address, const QString& password)
{
    if (const QString lacking = missing(address); !lacking.isEmpty())
        throw AppError(lacking);
    Connection connection;
    connection.setServer(address, password);
    const QString connected = QStringLiteral("连接成功。\n");
    // A database without the library's tables still counts as a successful connection; it is
    // reported as empty and ready for an upload.
    if (!LibrarySchema::isPresent(connection.database()))
        return connected + QStringLiteral("服务器上的素材库是空的，还没有数据表：可以上传本机素材库。");
    const qint64 materials = countRows(connection, TableName::Materials);
    const qint64 styles = countRows(connection, TableName::Styles);
    // Empty means both tables have zero rows; 0 materials and 3 styles is reported with its
    // counts.
    if (materials == 0 && styles == 0)
        return connected + QStringLiteral("服务器上的素材库是空的：可以上传本机素材库。");
    return connected + QStringLiteral("服务器上的素材库有 %1 条素材、%2 个样式。").arg(materials).arg(styles);
}

QString upload(const QString& libraryFile, const ServerAddress& address, const QString& password,
               const LibraryTransfer::Progress& progress)
{
    if (const QString lacking = missing(address); !lacking.isEmpty())
        throw AppError(lacking);
    Connection file(libraryFile);
    // Only read from: nothing is written beside the library file.
    file.setReadOnly(true);
    Connection server;
    server.setServer(address, password);
    // rows takes the total from the last progress call and stays 0 if progress is never called.
    // With no progress function the upload is never cancelled.
    int rows = 0;
    LibraryTransfer::upload(file, server, [&](int done, int total) {
        rows = total;
        return !progress || progress(done, total);
    });
    return QStringLiteral("已把本机素材库（%1 条记录）上传到服务器 %2。").arg(rows).arg(address.display());
}

QString download(const ServerAddress& address, const QString& password, const QString& path,
                 const LibraryTransfer::Progress& progress)
{
    if (const QString lacking = missing(address); !lacking.isEmpty())
        throw AppError(lacking);
    const LibrarySource& source = LibrarySource::current();
    // Only a file source is protected. Comparing canonical paths also refuses a relative path or a
    // link that leads to the file in use.
    if (!source.onServer() && !source.file().isEmpty() && canonical(source.file()) == canonical(path))
        throw AppError(QStringLiteral("“%1”是程序正在使用的素材库文件，不能用下载的素材库覆盖它。\n"
                                      "请另选一个文件，或者先改用服务器上的素材库。")
                           .arg(QDir::toNativeSeparators(path)));
    Connection server;
    server.setServer(address, password);
    LibraryTransfer::download(server, path, progress);
    return QStringLiteral("已把服务器上的素材库下载到“%1”。").arg(QDir::toNativeSeparators(path));
}

void applyAtStart(const ProgramPaths& paths, PasswordKeyring& keyring)
{
    const LibrarySettings settings = LibrarySettings::read(paths.configFile());
    LibrarySource& source = LibrarySource::current();
    // A file library needs no connection and no password.
    if (settings.kind == LibrarySettings::Kind::File) {
        source.useFile(paths.libraryDatabase());
        return;
    }
    const ServerAddress& address = settings.server;
    QString password;
    // The keyring and the prompt are only used for a complete address; an incomplete one goes on
    // with an empty password.
    if (missing(address).isEmpty() && keyring.read(address, password) != PasswordKeyring::Result::Done) {
        const QString prompt = QStringLiteral("请输入 %1 的密码：").arg(address.display());
        if (!Prompter::current().promptForPassword(serverCaption(), prompt, password)) {
            // No password: the project windows say the library cannot be reached.
            source.useServer(address, {});
            return;
        }
        keyring.keepForRun(address, password);
    }
    // The source is switched before the test connection, so an unreachable server still becomes
    // the program's library, and the message tells how to refresh later.
    source.useServer(address, password);
    try {
        connectOnce(address, password);
    } catch (const AppError& error) {
        Prompter::current().error(
            serverCaption(),
            error.message() + QStringLiteral("\n\n工程仍可打开。服务器恢复后，在工程窗口中按 F5 刷新素材库；"
                                             "设置有误时请在“资源 › 素材库设置”中修改。"));
    }
}

void accept(const ProgramPaths& paths, const LibrarySettings& settings, const QString& password,
            PasswordKeyring& keyring)
{
    // Only a server choice needs a complete address. A file choice writes whatever server fields
    // there are, so they are kept for switching back.
    const bool onServer = settings.kind == LibrarySettings::Kind::Server;
    if (onServer) {
        if (const QString lacking = missing(settings.server); !lacking.isEmpty())
            throw AppError(lacking);
    }
    // Written before anything else changes: if write throws, the program's library stays as it
    // was.
    settings.write(paths.configFile());
    if (!onServer) {
        LibrarySource::current().useFile(paths.libraryDatabase());
        return;
    }
    // An empty password removes any stored one for this address. When the keyring cannot store the
    // password, the message appears at most once, as tellUnavailableOnce decides, and useServer
    // still gets the password for this run.
    if (password.isEmpty()) {
        keyring.remove(settings.server);
    } else if (keyring.write(settings.server, password) == PasswordKeyring::Result::Unavailable &&
               keyring.tellUnavailableOnce()) {
        Prompter::current().information(
            settingsCaption(), QStringLiteral("无法把密码存入系统密钥环，程序下次启动时会询问密码。"));
    }
    LibrarySource::current().useServer(settings.server, password);
}

} // namespace LibraryChoice
