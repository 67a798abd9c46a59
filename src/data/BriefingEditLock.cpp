/*
 * Tracks the briefings this connection holds under the server's locks. It asks through ask, which
 * runs a statement and reads its first column as a boolean. take tries the lock, records it in
 * m_held and notes the editor, while holder takes the lock and lets it go at once. release and
 * releaseAll remove the editor's note before unlocking, and the destructor releases everything.
 */
#include "data/BriefingEditLock.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/SqlStatement.h"
#include "data/Statements.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ServerStatements = Statements::ServerProject;

BriefingEditLock::BriefingEditLock(Connection& connection, qint64 projectId)
    : m_connection(connection)
    , m_projectId(projectId)
{
}

BriefingEditLock::~BriefingEditLock()
{
    try {
        releaseAll();
    } catch (const AppError&) {
        // The connection is gone, and its locks with it.
    }
}

void BriefingEditLock::setEditor(const QString& name, const QString& host)
{
    m_name = name;
    m_host = host;
}

bool BriefingEditLock::ask(const SqlStatement& statement)
{
    QSqlQuery query(m_connection.database());
    prepareStatement(query, statement);
    if (!query.exec())
        throw databaseFailure(QStringLiteral("无法向服务器确认谁在编辑交底。"), query.lastError(),
                              m_connection.describe());
    // No row, or a false or null first column, counts as refused.
    return query.next() && query.value(0).toBool();
}

void BriefingEditLock::note(qint64 briefingId)
{
    // Rows of programs that ended without letting go are cleared as their places are taken.
    m_connection.execute(ServerStatements::forgetGoneEditors(m_projectId, briefingId));
    m_connection.execute(ServerStatements::noteEditor(m_projectId, briefingId, m_name, m_host));
}

std::optional<BriefingEditLock::Holder> BriefingEditLock::take(qint64 briefingId)
{
    // A briefing already held here asks the server nothing and returns no holder, the same result
    // as a fresh success.
    if (m_held.contains(briefingId))
        return std::nullopt;
    if (ask(ServerStatements::tryLock(m_projectId, briefingId))) {
        m_held.insert(briefingId);
        try {
            // If noting the editor fails, the lock is released before rethrowing, so no briefing
            // stays held without a note.
            note(briefingId);
        } catch (...) {
            release(briefingId);
            throw;
        }
        return std::nullopt;
    }
    // Only a refused lock returns a Holder.
    return notedHolder(briefingId);
}

std::optional<BriefingEditLock::Holder> BriefingEditLock::holder(qint64 briefingId)
{
    if (m_held.contains(briefingId))
        return std::nullopt;
    if (ask(ServerStatements::tryLock(m_projectId, briefingId))) {
        // The test lock is let go at once, and m_held is left unchanged.
        ask(ServerStatements::unlock(m_projectId, briefingId));
        return std::nullopt;
    }
    return notedHolder(briefingId);
}

BriefingEditLock::Holder BriefingEditLock::notedHolder(qint64 briefingId)
{
    QSqlQuery query(m_connection.database());
    prepareStatement(query, ServerStatements::holder(m_projectId, briefingId));
    // Reads columns 0 to 2 as name, host and since; the fallback has no host and an invalid time,
    // which refusal shows without a time.
    if (query.exec() && query.next())
        return Holder{query.value(0).toString(), query.value(1).toString(), query.value(2).toDateTime()};
    // The holder has not noted itself yet.
    return Holder{QStringLiteral("其他人"), {}, {}};
}

void BriefingEditLock::release(qint64 briefingId)
{
    // Unknown ids are ignored. Checking isOpen keeps release from reopening a lost connection
    // through database(); on a closed connection the id is only forgotten here.
    if (!m_held.remove(briefingId) || !m_connection.isOpen())
        return;
    // The note goes first, while the lock still keeps others from taking the briefing.
    m_connection.execute(ServerStatements::forgetEditor(m_projectId, briefingId));
    ask(ServerStatements::unlock(m_projectId, briefingId));
}

void BriefingEditLock::joinProject()
{
    if (m_joined)
        return;
    if (ask(ServerStatements::tryLockShared(m_projectId))) {
        m_joined = true;
        // If the shared lock is refused, m_joined stays false and a later call tries again.
        note(0);
    }
}

void BriefingEditLock::releaseAll()
{
    // Iterates a copy because release removes each id from m_held.
    const QSet<qint64> held = m_held;
    for (const qint64 id : held)
        release(id);
    if (m_joined && m_connection.isOpen()) {
        m_joined = false;
        m_connection.execute(ServerStatements::forgetEditor(m_projectId, 0));
        ask(ServerStatements::unlockShared(m_projectId));
    }
}

QList<qint64> BriefingEditLock::forgetSession()
{
    const QList<qint64> held = m_held.values();
    m_held.clear();
    m_joined = false;
    return held;
}

QString BriefingEditLock::refusal(const Holder& holder)
{
    // Since today at 10:32 gives "10:32"; since another day adds month and day before the time; an
    // invalid time leaves the time out.
    const QDateTime since = holder.since.toLocalTime();
    QString when;
    if (since.isValid())
        when = since.date() == QDate::currentDate() ? since.toString(QStringLiteral("HH:mm"))
                                                    : since.toString(QStringLiteral("M月d日 HH:mm"));
    return when.isEmpty() ? QStringLiteral("%1 正在编辑此交底").arg(holder.name)
                          : QStringLiteral("%1 正在编辑此交底（自 %2 起）").arg(holder.name, when);
}
