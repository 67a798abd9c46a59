#pragma once

#include <QSqlDatabase>

// One transaction on a database: committed by commit(), rolled back when left without
// it (an exception on the way). Throws AppError when it cannot begin or commit.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    QSqlDatabase m_db;
    bool m_done = false;
};
