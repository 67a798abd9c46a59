#include "data/Connection.h"

#include "common/AppError.h"
#include "data/DatabaseFailure.h"
#include "data/LibrarySchema.h"
#include "data/Transaction.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("briefing-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

const QString libraryNoun = QStringLiteral("素材库服务器");

} // namespace

Connection::Connection(const QString& path)
    : m_path(path)
{
}

Connection::~Connection()
{
    close();
}

void Connection::setDatabasePath(const QString& path)
{
    if (path == m_path && !m_onServer)
        return;
    close();
    m_onServer = false;
    m_server = {};
    m_password.clear();
    m_path = path;
}

void Connection::setServer(const ServerAddress& address, const QString& password)
{
    if (m_onServer && address == m_server && password == m_password)
        return;
    close();
    m_path.clear();
    m_onServer = true;
    m_server = address;
    m_password = password;
}

void Connection::configureLike(const Connection& other)
{
    if (other.m_onServer)
        setServer(other.m_server, other.m_password);
    else
        setDatabasePath(other.m_path);
    setReadOnly(other.m_readOnly);
}

QString Connection::describe() const
{
    return m_onServer ? m_server.display() : m_path;
}

void Connection::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    close();
    m_readOnly = readOnly;
}

void Connection::setPurpose(const QString& serverNoun)
{
    m_serverNoun = serverNoun;
}

void Connection::setReopened(std::function<void()> reopened)
{
    m_reopened = std::move(reopened);
}

bool Connection::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

// A server that went away leaves the driver closed (libpq marks the connection bad);
// the next use connects again.
QSqlDatabase Connection::database()
{
    if (isOpen())
        return m_db;
    // A transaction of the lost session cannot go on in a new one: each of its later
    // statements would be committed alone. The server dropped what it had done.
    if (m_db.isValid() && Transaction::isOpenOn(m_db.connectionName()))
        throw AppError(
            QStringLiteral("与服务器的连接在操作中途断开，操作没有完成，服务器上保持操作前的样子。\n"
                           "请检查网络和服务器后重试。"));
    const bool reconnect = m_wasOpen && !m_reopening;
    open();
    m_wasOpen = true;
    if (reconnect && m_reopened) {
        // Lost again while taking up the new session: the next use tries once more.
        m_reopening = true;
        const auto done = qScopeGuard([this] { m_reopening = false; });
        m_reopened();
    }
    return m_db;
}

void Connection::open()
{
    drop();
    if (m_onServer)
        openServer();
    else
        openFile();
}

void Connection::openServer()
{
    // The mode ends up in libpq's connection string: only its own words may go there.
    if (!ServerAddress::sslModes().contains(m_server.sslMode))
        throw AppError(QStringLiteral("%1的加密方式“%2”无效。").arg(m_serverNoun, m_server.sslMode));
    if (!m_server.isComplete())
        throw AppError(
            m_serverNoun == libraryNoun
                ? QStringLiteral("素材库服务器的设置不完整：请在“资源 › 素材库设置”中填写服务器、"
                                 "端口、数据库和用户名。")
                : QStringLiteral("%1的设置不完整（缺少服务器、端口、数据库或用户名）。").arg(m_serverNoun));
    m_name = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!m_db.isValid()) {
        drop();
        throw AppError(QStringLiteral("无法连接%1：本机缺少 PostgreSQL 数据库驱动（libqt6sql6-psql）。")
                           .arg(m_serverNoun));
    }
    m_db.setHostName(m_server.host);
    m_db.setPort(m_server.port);
    m_db.setDatabaseName(m_server.database);
    m_db.setUserName(m_server.user);
    m_db.setPassword(m_password);
    m_db.setConnectOptions(
        QStringLiteral("sslmode=%1;connect_timeout=5;application_name=briefing").arg(m_server.sslMode));
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        const AppError failure(QStringLiteral("无法连接%1 %2：%3")
                                   .arg(m_serverNoun, m_server.display(), serverRefusal(error.text())),
                               error.text().trimmed(), causeOf(error));
        drop();
        throw failure;
    }
    // A read-only connection to a server refuses every write, as a read-only file does.
    if (m_readOnly) {
        QSqlQuery readOnly(m_db);
        if (!readOnly.exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"))) {
            const AppError failure =
                databaseFailure(QStringLiteral("无法连接服务器 %1。").arg(m_server.display()),
                                readOnly.lastError(), m_server.display());
            readOnly = QSqlQuery();
            drop();
            throw failure;
        }
    }
    // A library made by an older program lets changes that name no version through;
    // its owner brings the guard up to date on connecting (others cannot, and need not).
    LibrarySchema::refreshRowVersionGuard(m_db);
}

// libpq says why in English; the common reasons are said in the user's words, the
// rest by libpq's first line.
QString Connection::serverRefusal(const QString& detail)
{
    struct Reason {
        const char* says;
        const char* means;
    };
    static const Reason reasons[] = {
        {"password authentication failed", "用户名或密码错误。"},
        {"no password supplied", "没有输入密码。"},
        {"does not exist", "服务器上没有这个数据库或用户。"},
        {"Connection refused", "服务器没有响应（地址或端口不对，或者服务器没有运行）。"},
        {"timeout expired", "连接超时（服务器没有响应）。"},
        {"could not translate host name", "找不到这个服务器地址。"},
        {"server does not support SSL", "服务器不支持加密连接。"},
        {"certificate", "服务器的证书无法验证。"},
        {"no pg_hba.conf entry", "服务器不允许这台电脑或这个用户连接。"},
    };
    for (const Reason& reason : reasons) {
        if (detail.contains(QLatin1String(reason.says), Qt::CaseInsensitive))
            return QString::fromUtf8(reason.means);
    }
    const QString first = detail.trimmed().section(u'\n', 0, 0).trimmed();
    return first.isEmpty() ? QStringLiteral("原因不明。") : first;
}

bool Connection::isAlive()
{
    if (!isOpen())
        return false;
    QSqlQuery probe(m_db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

void Connection::openFile()
{
    if (m_path.isEmpty() || !QFileInfo(m_path).isFile())
        throw AppError(QStringLiteral("找不到数据库文件：%1").arg(m_path));

    m_name = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // mode=rw opens read-write and never creates a missing file.
    QUrl url = QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath());
    url.setQuery(m_readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
    m_db.setDatabaseName(url.toString(QUrl::FullyEncoded));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        const AppError failure =
            databaseFailure(QStringLiteral("无法打开数据库：%1").arg(m_path), m_db.lastError(), m_path);
        drop();
        throw failure;
    }
    // A project file stays one self-contained file that can be copied as it is. A
    // read-only connection changes nothing; reading the schema still proves the file.
    QSqlQuery pragma(m_db);
    const QStringList setup = m_readOnly ? QStringList{QStringLiteral("SELECT count(*) FROM sqlite_master")}
                                         : QStringList{QStringLiteral("PRAGMA journal_mode=DELETE"),
                                                       QStringLiteral("PRAGMA synchronous=FULL")};
    for (const QString& text : setup) {
        if (!pragma.exec(text)) {
            const AppError failure = databaseFailure(QStringLiteral("不是有效的数据库文件：%1").arg(m_path),
                                                     pragma.lastError(), m_path);
            pragma = QSqlQuery();
            drop();
            throw failure;
        }
    }
}

QSqlRecord Connection::tableRecord(const QString& table)
{
    const QString name = foldedName(table);
    auto it = m_records.constFind(name);
    if (it != m_records.constEnd())
        return *it;
    const QSqlRecord record = database().record(name);
    if (!record.isEmpty())
        m_records.insert(name, record);
    return record;
}

void Connection::close()
{
    m_wasOpen = false;
    drop();
}

void Connection::drop()
{
    m_records.clear();
    if (m_name.isEmpty())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

QString Connection::foldedName(const QString& name) const
{
    return m_onServer ? name.toLower() : name;
}

void Connection::execute(const SqlStatement& statement)
{
    QSqlQuery query(database());
    prepareStatement(query, statement);
    if (!query.exec())
        throw databaseFailure(QStringLiteral("执行语句失败。"), query.lastError(), describe());
}

void prepareStatement(QSqlQuery& query, const SqlStatement& statement)
{
    if (!query.prepare(statement.text))
        throw databaseFailure(QStringLiteral("语句无效：%1").arg(statement.text), query.lastError());
    for (const QVariant& value : statement.values)
        query.addBindValue(value);
}
