/*
 * Loads every non-blob column of the one table named by a "select * from" statement into memory,
 * then serves values, cursor moves and record-at-a-time edits from there. open() runs load() and
 * emits reset. Any cursor move goes through checkBrowseMode, which posts a pending edit first.
 * edit() and append() collect values in m_pending, and post() writes them with one UPDATE or
 * INSERT inside a Transaction before updating m_rows and emitting rowChanged or rowInserted. Blob
 * columns stay null in m_rows and readBlob fetches them by key on each read, while removals all
 * pass through dropRow.
 */
#include "data/Recordset.h"

#include "common/AppError.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/LibrarySchema.h"
#include "data/RecordConflict.h"
#include "data/Transaction.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

Recordset::Recordset(Connection& connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
}

void Recordset::open(const SqlStatement& statement)
{
    // Clearing first keeps columns, key index and rows of an earlier statement from mixing with
    // the new ones; m_fixed is not cleared and so survives.
    close();
    m_statement = statement;
    try {
        load();
    } catch (...) {
        // load() may have filled columns partway; this close drops them, and since the state is
        // already Closed it emits no reset, while m_statement keeps the failed statement.
        close();
        throw;
    }
    m_state = State::Browse;
    // An empty result leaves the cursor at -1 with eof true; three rows put it on row 0 with eof
    // false.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit currentRowChanged(m_current);
}

void Recordset::load()
{
    // Group 1 is the table word and group 2 everything after it (a WHERE clause, say), which is
    // appended unchanged to the rewritten SELECT; DotMatchesEverything lets that tail span lines.
    static const QRegularExpression selectAll(QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\w+)(.*)$)"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = selectAll.match(m_statement.text);
    if (!match.hasMatch())
        throw AppError(QStringLiteral("不支持的查询语句：%1").arg(m_statement.text));

    QSqlDatabase db = m_connection.database();
    m_table = match.captured(1);
    // Columns come from the table's record rather than the query, so blob columns can be left out
    // of the SELECT.
    const QSqlRecord record = m_connection.tableRecord(m_table);
    if (record.isEmpty())
        throw databaseFailure(QStringLiteral("找不到数据表：%1").arg(m_table), db.lastError(),
                              m_connection.describe());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        m_columns << field.name();
        m_columnOf.insert(field.name().toLower(), i);
        // A QByteArray column is lazy: never selected here, read later by readBlob.
        m_lazy << (field.metaType().id() == QMetaType::QByteArray);
        if (field.name().compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            m_keyColumn = i;
        if (field.name().compare(QStringLiteral("RowVersion"), Qt::CaseInsensitive) == 0)
            m_versionColumn = i;
    }
    // Blob reads, updates, deletes and refreshes all find rows by ID, so a table without one is
    // refused.
    if (m_keyColumn < 0)
        throw AppError(QStringLiteral("数据表 %1 没有 ID 字段。").arg(m_table));

    QSqlQuery query(db);
    query.setForwardOnly(true);
    // For example "select * from Docs where Tid=?" runs as "SELECT <stored columns> FROM Docs
    // where Tid=?" with the statement's values bound.
    prepareStatement(
        query,
        {QStringLiteral("SELECT %1 FROM %2%3").arg(storedColumnList(), quotedTable(), match.captured(2)),
         m_statement.values});
    if (!query.exec())
        throw databaseFailure(QStringLiteral("查询失败。"), query.lastError(), m_connection.describe());
    while (query.next())
        m_rows.append(storedRow(query));
}

void Recordset::close()
{
    // reset is emitted only when the set was open, so closing a closed set is silent.
    const bool wasOpen = isOpen();
    m_state = State::Closed;
    m_table.clear();
    m_columns.clear();
    m_columnOf.clear();
    m_lazy.clear();
    m_keyColumn = -1;
    m_versionColumn = -1;
    m_rows.clear();
    m_pending.clear();
    m_current = -1;
    m_eof = true;
    if (wasOpen)
        emit reset();
}

void Recordset::requireOpen() const
{
    if (!isOpen())
        throw AppError(QStringLiteral("数据集已关闭，无法执行此操作。"));
}

int Recordset::recordCount() const
{
    requireOpen();
    return m_rows.size();
}

int Recordset::currentRow() const
{
    requireOpen();
    return m_current;
}

int Recordset::recNo() const
{
    // -1 + 1 gives 0 when empty; row 2 gives 3.
    return currentRow() + 1;
}

bool Recordset::eof() const
{
    requireOpen();
    return m_eof;
}

void Recordset::first()
{
    checkBrowseMode();
    m_eof = m_rows.isEmpty();
    setCurrent(m_rows.isEmpty() ? -1 : 0);
}

void Recordset::next()
{
    checkBrowseMode();
    // On the last row the cursor stays put and only eof turns true; first(), moveTo() or an insert
    // clears it again.
    if (m_current + 1 < m_rows.size())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void Recordset::moveTo(int row)
{
    checkBrowseMode();
    if (row < 0 || row >= m_rows.size())
        throw AppError(QStringLiteral("记录位置无效：%1").arg(row));
    m_eof = false;
    setCurrent(row);
}

void Recordset::setCurrent(int row)
{
    // No signal when the cursor does not actually move.
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

void Recordset::checkBrowseMode()
{
    requireOpen();
    // A post that throws here stops the move too, and the change stays pending.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

int Recordset::column(const QString& field) const
{
    requireOpen();
    const auto it = m_columnOf.constFind(field.toLower());
    if (it == m_columnOf.constEnd())
        throw AppError(QStringLiteral("数据表 %1 没有字段 %2。").arg(m_table, field));
    return *it;
}

bool Recordset::hasField(const QString& field) const
{
    // No requireOpen here: on a closed set the map is empty and the answer is false.
    return m_columnOf.contains(field.toLower());
}

QVariant Recordset::value(const QString& field) const
{
    const int col = column(field);
    // While editing, a pending value wins; while inserting, an unset field is null because the new
    // row has nothing stored yet.
    if (m_state == State::Edit || m_state == State::Insert) {
        const auto it = m_pending.constFind(col);
        if (it != m_pending.constEnd())
            return *it;
        if (m_state == State::Insert)
            return {};
    }
    if (m_current < 0)
        throw AppError(QStringLiteral("数据集中没有记录。"));
    // Lazy columns go to the database on every call, not to a cache.
    return m_lazy[col] ? readBlob(m_current, col) : m_rows[m_current][col];
}

QVariant Recordset::valueAt(int row, const QString& field) const
{
    const int col = column(field);
    if (row < 0 || row >= m_rows.size())
        throw AppError(QStringLiteral("记录位置无效：%1").arg(row));
    return m_lazy[col] ? readBlob(row, col) : m_rows[row][col];
}

QVariant Recordset::readBlob(int row, int col) const
{
    QSqlQuery query(m_connection.database());
    prepareStatement(query, {QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                 .arg(quotedColumn(col), quotedTable(), quotedColumn(m_keyColumn)),
                             {m_rows[row][m_keyColumn]}});
    if (!query.exec())
        throw databaseFailure(QStringLiteral("读取字段 %1 失败。").arg(m_columns[col]), query.lastError(),
                              m_connection.describe());
    // No row for the key means another client deleted the record since it was loaded.
    if (!query.next())
        throw RecordConflict(RecordConflict::Kind::Removed, QStringLiteral("记录已不存在。"));
    return query.value(0);
}

void Recordset::append()
{
    checkBrowseMode();
    // checkBrowseMode has already posted any earlier change; the cursor does not move until the
    // new row is posted.
    m_pending.clear();
    m_state = State::Insert;
}

void Recordset::edit()
{
    requireOpen();
    // Calling edit() during an edit or insert keeps the values already pending.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_current < 0)
        throw AppError(QStringLiteral("数据集中没有可编辑的记录。"));
    m_pending.clear();
    m_state = State::Edit;
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    const int col = column(field);
    if (m_state != State::Edit && m_state != State::Insert)
        throw AppError(QStringLiteral("数据集不在编辑或插入状态。"));
    if (col == m_keyColumn)
        throw AppError(QStringLiteral("字段 %1 由数据库分配，不能修改。").arg(m_columns[col]));
    // Setting the same field twice keeps only the later value.
    m_pending.insert(col, value);
}

void Recordset::cancel()
{
    requireOpen();
    // m_rows is untouched because edits live only in m_pending until posted.
    m_pending.clear();
    m_state = State::Browse;
}

void Recordset::post()
{
    requireOpen();
    if (m_state == State::Edit)
        postEdit();
    else if (m_state == State::Insert)
        postInsert();
    else
        throw AppError(QStringLiteral("数据集不在编辑或插入状态。"));
}

void Recordset::postEdit()
{
    // With nothing pending no statement runs, yet the set still returns to Browse and emits
    // rowChanged.
    if (!m_pending.isEmpty()) {
        QSqlDatabase db = m_connection.database();
        QStringList assignments;
        QVariantList values;
        // Assignments and values are built in the same loop, so each placeholder meets its own
        // value whatever order the hash yields.
        for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
            assignments << quotedColumn(it.key()) + QStringLiteral("=?");
            values << it.value();
        }
        // The version this change makes: the one it was made on plus one. The database
        // refuses it when the row has moved on since (see LibrarySchema). A tick
        // changes nothing shared and neither names nor takes a version.
        const bool versioned = m_versionColumn >= 0 && !onlyTicks();
        if (versioned) {
            assignments << quotedColumn(m_versionColumn) + QStringLiteral("=?");
            // A stored version of 7 is written as 8; a null version reads as 0 and is written as
            // 1.
            values << m_rows[m_current][m_versionColumn].toLongLong() + 1;
        }
        // The key is bound last to match the WHERE placeholder.
        values << m_rows[m_current][m_keyColumn];
        QSqlQuery query(db); // outlives the transaction: freed after the rollback
        Transaction transaction(db);
        prepareStatement(query, {QStringLiteral("UPDATE %1 SET %2 WHERE %3=?")
                                     .arg(quotedTable(), assignments.join(u','), quotedColumn(m_keyColumn)),
                                 values});
        if (!query.exec()) {
            // The native code tells a refused stale version apart from any other failure.
            if (query.lastError().nativeErrorCode() == LibrarySchema::rowChangedState())
                throw RecordConflict(RecordConflict::Kind::Changed,
                                     QStringLiteral("保存记录失败：记录已被他人修改。"));
            throw databaseFailure(QStringLiteral("保存记录失败。"), query.lastError(),
                                  m_connection.describe());
        }
        // Zero affected rows means no row has this key any more.
        if (query.numRowsAffected() == 0)
            throw RecordConflict(RecordConflict::Kind::Removed,
                                 QStringLiteral("保存记录失败：记录已不存在。"));
        // Read before commit, so it is the value this update wrote.
        const QVariant version = versioned ? readStoredVersion(m_current) : QVariant();
        transaction.commit();
        // m_rows changes only after commit, so any earlier throw leaves both the rows and the
        // pending change as they were; lazy values are not cached and stay null.
        for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
            if (!m_lazy[it.key()])
                m_rows[m_current][it.key()] = it.value();
        }
        if (versioned)
            m_rows[m_current][m_versionColumn] = version;
    }
    m_pending.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
}

bool Recordset::onlyTicks() const
{
    const auto tick = m_columnOf.constFind(QStringLiteral("issel"));
    // Pending {IsSel} alone is a tick; {IsSel, Name} is not, and is versioned.
    return tick != m_columnOf.constEnd() && m_pending.size() == 1 && m_pending.contains(*tick);
}

QVariant Recordset::readStoredVersion(int row) const
{
    QSqlQuery query(m_connection.database());
    prepareStatement(query,
                     {QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                          .arg(quotedColumn(m_versionColumn), quotedTable(), quotedColumn(m_keyColumn)),
                      {m_rows[row][m_keyColumn]}});
    if (!query.exec())
        throw databaseFailure(QStringLiteral("读取记录失败。"), query.lastError(), m_connection.describe());
    if (!query.next())
        throw RecordConflict(RecordConflict::Kind::Removed, QStringLiteral("记录已不存在。"));
    return query.value(0);
}

void Recordset::takeStoredVersion()
{
    requireOpen();
    // Without a version column or a current row there is nothing to read.
    if (m_versionColumn < 0 || m_current < 0)
        return;
    m_rows[m_current][m_versionColumn] = readStoredVersion(m_current);
}

void Recordset::postInsert()
{
    QSqlDatabase db = m_connection.database();
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it) {
        names << quotedColumn(it.key());
        marks << QStringLiteral("?");
        values << it.value();
    }
    // Fixed values come after the caller's and are skipped for columns the caller set or the table
    // lacks; both maps use lower-case names.
    for (auto it = m_fixed.constBegin(); it != m_fixed.constEnd(); ++it) {
        const int col = m_columnOf.value(it.key(), -1);
        if (col < 0 || m_pending.contains(col))
            continue;
        names << quotedColumn(col);
        marks << QStringLiteral("?");
        values << it.value();
    }
    // With no columns at all the database fills every field itself.
    const QString text = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable())
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(quotedTable(), names.join(u','), marks.join(u','));
    QSqlQuery query(db);
    Transaction transaction(db);
    prepareStatement(query, {text, values});
    if (!query.exec())
        throw databaseFailure(QStringLiteral("添加记录失败。"), query.lastError(), m_connection.describe());
    const QVariant key = query.lastInsertId();
    // Without a returned key the row could not be read back, so this throws before commit.
    if (!key.isValid())
        throw AppError(QStringLiteral("添加记录失败：数据库没有返回新记录的 ID。"));
    transaction.commit();

    // Read the row back so that defaults the database filled in are seen too.
    m_rows.append(readStoredRow(key));
    // The new row always goes at the end; rowInserted comes before setCurrent so views know the
    // row before the cursor lands on it.
    m_pending.clear();
    m_state = State::Browse;
    m_eof = false;
    const int row = m_rows.size() - 1;
    emit rowInserted(row);
    setCurrent(row);
}

void Recordset::remove()
{
    checkBrowseMode();
    if (m_current < 0)
        throw AppError(QStringLiteral("数据集中没有可删除的记录。"));
    removeRows({m_current});
}

void Recordset::removeRows(QList<int> rows)
{
    checkBrowseMode();
    // Sorting and dropping duplicates turns {5,2,5} into {2,5}, so checking the first and last
    // covers every row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return;
    if (rows.front() < 0 || rows.back() >= m_rows.size())
        throw AppError(QStringLiteral("数据集中没有可删除的记录。"));
    QSqlDatabase db = m_connection.database();
    QSqlQuery query(db);
    Transaction transaction(db);
    const QString text =
        QStringLiteral("DELETE FROM %1 WHERE %2=?").arg(quotedTable(), quotedColumn(m_keyColumn));
    // One query is re-prepared per row; a refused delete throws before commit, leaving m_rows
    // untouched.
    for (int row : std::as_const(rows)) {
        prepareStatement(query, {text, {m_rows[row][m_keyColumn]}});
        if (!query.exec())
            throw databaseFailure(QStringLiteral("删除记录失败。"), query.lastError(),
                                  m_connection.describe());
        if (query.numRowsAffected() == 0)
            throw RecordConflict(RecordConflict::Kind::Removed,
                                 QStringLiteral("删除记录失败：记录已不存在。"));
    }
    transaction.commit();

    // From the last row up, so that the rows still to go keep their numbers.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        dropRow(*it);
    m_eof = m_rows.isEmpty();
    // Emitted even when the index is unchanged, since a different record may now stand there.
    emit currentRowChanged(m_current);
}

void Recordset::dropRow(int row)
{
    // Listeners still see the row while this signal runs.
    emit rowAboutToBeRemoved(row);
    m_rows.removeAt(row);
    // Current 4 after dropping 2 becomes 3; current 2 of three rows, when row 2 goes, becomes 1;
    // dropping the only row leaves -1.
    if (m_current > row)
        --m_current;
    else if (m_current == row)
        m_current = m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1);
    emit rowRemoved(row);
}

QVariantList Recordset::readStoredRow(const QVariant& key) const
{
    const QString failure = QStringLiteral("读取新记录失败。");
    // Here a missing row is a failure, reported with the same message as a failed read.
    std::optional<QVariantList> row = readRowIfStored(key, failure);
    if (!row)
        throw AppError(failure, m_connection.describe());
    return std::move(*row);
}

std::optional<QVariantList> Recordset::readRowIfStored(const QVariant& key, const QString& failure) const
{
    QSqlQuery query(m_connection.database());
    prepareStatement(query, {QStringLiteral("SELECT %1 FROM %2 WHERE %3=?")
                                 .arg(storedColumnList(), quotedTable(), quotedColumn(m_keyColumn)),
                             {key}});
    if (!query.exec())
        throw databaseFailure(failure, query.lastError(), m_connection.describe());
    // No row gives nullopt so each caller decides what a missing row means.
    if (!query.next())
        return std::nullopt;
    return storedRow(query);
}

int Recordset::rowOfKey(const QVariant& key) const
{
    // Keys compare as integers in a linear scan; the first match wins.
    const qint64 wanted = key.toLongLong();
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row][m_keyColumn].toLongLong() == wanted)
            return row;
    }
    return -1;
}

void Recordset::setFixedValue(const QString& field, const QVariant& value)
{
    // Stored lower-case to match m_columnOf when postInsert looks it up.
    m_fixed.insert(field.toLower(), value);
}

void Recordset::refreshRow(const QVariant& key)
{
    requireOpen();
    const std::optional<QVariantList> stored = readRowIfStored(key);
    const int row = rowOfKey(key);
    // Stored and held: replace the values; stored only: append; held only: drop; neither: nothing
    // happens.
    if (stored && row >= 0) {
        m_rows[row] = *stored;
        emit rowChanged(row);
    } else if (stored) {
        m_rows.append(*stored);
        m_eof = false;
        emit rowInserted(m_rows.size() - 1);
        // A negative cursor means the set was empty, so the new row is row 0.
        if (m_current < 0)
            setCurrent(0);
    } else if (row >= 0) {
        // A change being typed into the row that went has nowhere to go.
        if (m_current == row && m_state == State::Edit)
            cancel();
        dropRow(row);
        m_eof = m_rows.isEmpty();
        emit currentRowChanged(m_current);
    }
}

QVariantList Recordset::storedRow(const QSqlQuery& query) const
{
    QVariantList row(m_columns.size());
    // `stored` counts only non-lazy columns, in storedColumnList's order: for ID, Doc (blob),
    // Name, query value 0 goes to slot 0, value 1 to slot 2, and slot 1 stays null.
    for (int i = 0, stored = 0; i < m_columns.size(); ++i) {
        if (!m_lazy[i])
            row[i] = query.value(stored++);
    }
    return row;
}

// The table's name as the statement wrote it: a plain word (see load()), which each
// database folds the way it folded the name when the table was made.
QString Recordset::quotedTable() const
{
    return m_table;
}

QString Recordset::quotedColumn(int column) const
{
    // The driver quotes the name in its own dialect.
    return m_connection.database().driver()->escapeIdentifier(m_columns[column], QSqlDriver::FieldName);
}

QString Recordset::storedColumnList() const
{
    QStringList stored;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_lazy[i])
            stored << quotedColumn(i);
    }
    return stored.join(u',');
}
