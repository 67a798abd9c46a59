#include "data/Transaction.h"

#include "data/DatabaseFailure.h"

#include <QSqlError>

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw databaseFailure(QStringLiteral("无法开始事务。"), m_db.lastError());
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw databaseFailure(QStringLiteral("无法提交事务。"), m_db.lastError());
    m_done = true;
}
