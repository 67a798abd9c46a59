/*
 * Counts open transactions per connection and thread, so that only the outermost Transaction on a
 * connection begins a real transaction and each one inside it becomes a named savepoint. The
 * constructor reads that count before raising it, and both commit and the destructor lower it
 * again through leave. The destructor rolls back whatever commit did not finish.
 */
#include "data/Transaction.h"

#include "data/DatabaseFailure.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Transactions open on each connection of this thread (Qt's connections belong to the
// thread that made them).
int& openOn(const QString& connection)
{
    // operator[] inserts 0 for a connection not seen before, so the first Transaction on it reads
    // 0 and begins a real transaction.
    thread_local QHash<QString, int> open;
    return open[connection];
}

bool run(QSqlDatabase& db, const QString& statement, QSqlError* error = nullptr)
{
    QSqlQuery query(db);
    const bool ok = query.exec(statement);
    if (!ok && error)
        *error = query.lastError();
    return ok;
}

} // namespace

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    int& open = openOn(m_db.connectionName());
    if (open > 0) {
        // The name comes from the depth: the second transaction on a connection (open is 1) is
        // "nested1", a third "nested2", so the levels never share a name.
        m_savepoint = QStringLiteral("nested%1").arg(open);
        QSqlError error;
        if (!run(m_db, QStringLiteral("SAVEPOINT ") + m_savepoint, &error))
            throw databaseFailure(QStringLiteral("无法开始事务。"), error);
    } else if (!m_db.transaction()) {
        throw databaseFailure(QStringLiteral("无法开始事务。"), m_db.lastError());
    }
    // Raised only once the begin has succeeded; a throw above leaves the count as it was.
    ++open;
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    if (isNested()) {
        // Rolling back to the savepoint and then releasing it undoes only this level, and the
        // outer transaction goes on without it.
        run(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    } else {
        m_db.rollback();
    }
    leave();
}

void Transaction::commit()
{
    if (isNested()) {
        QSqlError error;
        if (!run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint, &error))
            throw databaseFailure(QStringLiteral("无法提交事务。"), error);
    } else if (!m_db.commit()) {
        throw databaseFailure(QStringLiteral("无法提交事务。"), m_db.lastError());
    }
    // If a commit above throws, m_done stays false, so the destructor still rolls back and lowers
    // the count.
    m_done = true;
    leave();
}

bool Transaction::isOpenOn(const QString& connectionName)
{
    return openOn(connectionName) > 0;
}

void Transaction::leave()
{
    int& open = openOn(m_db.connectionName());
    // The count is kept from going below zero.
    open = qMax(0, open - 1);
}
