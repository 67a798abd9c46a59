#pragma once

#include <QSqlDatabase>
#include <QString>

// One transaction on a database: committed by commit(), rolled back when left without
// it (an exception on the way). Throws AppError when it cannot begin or commit.
// A transaction begun while another is open on the same connection (of this thread) is
// a savepoint inside it: its commit keeps its changes for the outer one to commit, its
// rollback undoes only them. This lets a caller store many records in one transaction
// through code that posts each in a transaction of its own.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // True while a transaction is open on the named connection (of this thread).
    static bool isOpenOn(const QString& connectionName);
    // True when this is a savepoint inside another transaction.
    bool isNested() const { return !m_savepoint.isEmpty(); }

private:
    void leave();

    QSqlDatabase m_db;
    QString m_savepoint;
    bool m_done = false;
};
