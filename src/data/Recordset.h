#pragma once

#include "data/SqlStatement.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <optional>

class Connection;
class QSqlQuery;

// The result of one single-table "Select * From T [Where ...]", kept in memory in
// statement order, with a cursor and record-at-a-time editing. Blob columns are not
// read by the statement: a blob is read by key when someone asks for it, so browsing
// a large project never reads a document. Every post and delete is written to the
// table at once, each in its own transaction.
class Recordset : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Browse, Edit, Insert };

    explicit Recordset(Connection& connection, QObject* parent = nullptr);

    // Runs the statement. On failure the set is closed, keeps the statement and throws.
    void open(const SqlStatement& statement);
    // Drops the rows and any unposted change.
    void close();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }
    const SqlStatement& statement() const { return m_statement; }
    const QString& tableName() const { return m_table; }
    Connection& connection() const { return m_connection; }

    // Cursor. Moving posts a pending change first. All throw when the set is closed.
    int recordCount() const;
    int currentRow() const; // -1 when empty
    int recNo() const;      // 1-based position of the current row, 0 when empty
    void first();
    void next();
    void moveTo(int row);
    bool eof() const;

    bool hasField(const QString& field) const;
    const QStringList& fieldNames() const { return m_columns; }
    // Field names ignore case. A blob field of the current row is read from the table.
    QVariant value(const QString& field) const;
    QVariant valueAt(int row, const QString& field) const;

    void append();
    void edit();
    void setValue(const QString& field, const QVariant& value);
    // Writes the pending change. A refused post throws and keeps the change pending.
    void post();
    void cancel();
    void remove();
    // Deletes the given rows in one transaction: all of them go, or, when any delete
    // is refused, none (and it throws). The cursor then stands as after remove().
    void removeRows(QList<int> rows);
    // A table with a RowVersion column (a library on a server) refuses a post made on
    // an older version with RecordConflict. This reads the current row's stored
    // version, so that the pending change, posted next, replaces the newer one.
    void takeStoredVersion();

    // A value every appended row carries without the caller naming it (a project's rows
    // on a server carry its ID). Kept across open() and close().
    void setFixedValue(const QString& field, const QVariant& value);
    // Brings the row with this key up to what the table holds now, after another client
    // changed it: its values change, a row the set lacks is appended, a row the table
    // lost goes. The cursor stays on its record. Throws when the table cannot be read.
    void refreshRow(const QVariant& key);

signals:
    void reset();
    void rowInserted(int row);
    void rowChanged(int row);
    // Views may move the cursor to another row while they let go of this one.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);

private:
    void load();
    QVariantList storedRow(const QSqlQuery& query) const;
    int column(const QString& field) const; // throws for an unknown field
    void requireOpen() const;
    void checkBrowseMode();
    void setCurrent(int row);
    QVariant readBlob(int row, int column) const;
    QString quotedTable() const;
    QString quotedColumn(int column) const;
    QString storedColumnList() const;
    QVariantList readStoredRow(const QVariant& key) const;
    std::optional<QVariantList>
    readRowIfStored(const QVariant& key, const QString& failure = QStringLiteral("读取记录失败。")) const;
    // Takes a row out of the set, the current row following as a removal leaves it.
    void dropRow(int row);
    int rowOfKey(const QVariant& key) const;
    QVariant readStoredVersion(int row) const;
    bool onlyTicks() const; // the pending change is the IsSel tick alone
    void postEdit();
    void postInsert();

    Connection& m_connection;
    SqlStatement m_statement;
    State m_state = State::Closed;
    QString m_table;
    QStringList m_columns;
    QHash<QString, int> m_columnOf; // lower-case name -> column
    QList<bool> m_lazy;             // blob columns, read on demand
    int m_keyColumn = -1;
    int m_versionColumn = -1;
    QList<QVariantList> m_rows; // lazy columns hold null here
    int m_current = -1;
    bool m_eof = true;
    QHash<int, QVariant> m_pending;   // column -> value of the row being edited or appended
    QHash<QString, QVariant> m_fixed; // lower-case name -> value of every appended row
};
