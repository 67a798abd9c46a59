#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <memory>

class Connection;
class Transaction;

// The briefings of a generation run written into the project file a batch at a time:
// one transaction for up to maxBriefings briefings or maxMilliseconds, whichever comes
// first. A busy disk then costs its syncs once a batch, not once a briefing. Until a
// batch is committed its briefings are not stored: a kill or a failed commit loses the
// batch and nothing before it.
class StoreBatch {
public:
    static constexpr int maxBriefings = 50;
    static constexpr int maxMilliseconds = 100;

    struct Filed {
        qint64 material = 0;
        QString name; // the material's
        qint64 briefing = 0;
    };

    explicit StoreBatch(Connection& project);
    ~StoreBatch();
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;

    // Opens the batch's transaction unless one is open. Throws AppError.
    void open();
    // A briefing written inside the open transaction.
    void add(const Filed& filed);
    const QList<Filed>& pending() const { return m_pending; }
    // The batch is full or old enough to be committed.
    bool isDue() const;
    // Commits the open transaction (if any) and returns what it stored. Throws AppError;
    // then nothing of the batch is stored and the batch is empty.
    QList<Filed> commit();

private:
    Connection& m_project;
    std::unique_ptr<Transaction> m_transaction;
    QList<Filed> m_pending;
    QElapsedTimer m_age;
};
