/*
 * Groups briefing writes under one transaction: open() starts it, add() collects what was written,
 * isDue() tells the caller when to commit, and commit() closes it.
 */
#include "generation/StoreBatch.h"

#include "data/Connection.h"
#include "data/Transaction.h"

StoreBatch::StoreBatch(Connection& project)
    : m_project(project)
{
}

StoreBatch::~StoreBatch() = default;

void StoreBatch::open()
{
    if (m_transaction)
        return;
    m_transaction = std::make_unique<Transaction>(m_project.database());
    m_age.start();
}

void StoreBatch::add(const Filed& filed)
{
    m_pending << filed;
}

// False while no transaction is open, however many briefings are pending.
bool StoreBatch::isDue() const
{
    return m_transaction && (m_pending.size() >= maxBriefings || m_age.elapsed() >= maxMilliseconds);
}

QList<StoreBatch::Filed> StoreBatch::commit()
{
    // The pending list is emptied and the transaction moved out before committing, so even a
    // throwing commit leaves an empty batch with no transaction open.
    const QList<Filed> stored = std::exchange(m_pending, {});
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    if (transaction)
        transaction->commit();
    return stored;
}
