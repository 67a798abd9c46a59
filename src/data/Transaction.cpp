#include "data/Transaction.h"

#include "common/AppError.h"

#include <QSqlError>

namespace {

AppError failed(const QString& what, const QSqlError& error)
{
    const QString detail = error.text().trimmed();
    return AppError(detail.isEmpty() ? what : what + QStringLiteral("\n") + detail);
}

} // namespace

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw failed(QStringLiteral("无法开始事务。"), m_db.lastError());
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw failed(QStringLiteral("无法提交事务。"), m_db.lastError());
    m_done = true;
}
