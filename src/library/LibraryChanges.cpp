/*
 * Applies a user's edits to a library record (storing its document, renaming it or deleting it)
 * and handles the conflicts the record set reports when the row changed meanwhile. On a conflict
 * the row is read again through a record set of its own. The user is then asked whether to
 * overwrite, or, when the row is gone, whether to keep the edit as a new record. A refusal cancels
 * the edit and throws AppError, so the caller sees that nothing was stored.
 */
#include "library/LibraryChanges.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/DocumentRecords.h"
#include "data/RecordConflict.h"
#include "data/Recordset.h"
#include "data/Statements.h"

#include <QFile>

namespace {

const QString refreshHint = QStringLiteral("按 F5 刷新素材库可以看到别人的修改。");

QString nameOf(const Recordset& records)
{
    return records.value(QStringLiteral("Name")).toString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(path, file.errorString()));
    return file.readAll();
}

// The record as stored now, read in a result set of its own.
struct Stored {
    bool exists = false;
    QString name;
    QByteArray document;
};

// Picks the statement by table name, compared without case: the styles table reads through
// templateById, any other table through materialById. An empty field reads no document, and a
// missing row gives exists false.
Stored storedNow(Recordset& records, const QString& field)
{
    Recordset now(records.connection());
    const qint64 id = records.value(QStringLiteral("ID")).toLongLong();
    now.open(records.tableName().compare(TableName::Styles, Qt::CaseInsensitive) == 0
                 ? Statements::templateById(id)
                 : Statements::materialById(id));
    if (now.recordCount() == 0)
        return {};
    return {true, now.value(QStringLiteral("Name")).toString(),
            field.isEmpty() ? QByteArray() : now.value(field).toByteArray()};
}

// Name, folder and kind are read before cancel() and append() move off the edited row. The new row
// gets its own ID and the edited document.
void keepAsNewRecord(Recordset& records, const QByteArray& document)
{
    const QString name = nameOf(records);
    const QVariant folder = records.value(QStringLiteral("Pid"));
    const QVariant type = records.value(RecordKind::Column);
    records.cancel();
    records.append();
    try {
        records.setValue(QStringLiteral("Name"), name);
        records.setValue(QStringLiteral("Pid"), folder);
        records.setValue(RecordKind::Column, type);
        records.setValue(QStringLiteral("OLE"), document);
        records.post();
    } catch (...) {
        records.cancel();
        throw;
    }
}

} // namespace

namespace LibraryChanges {

void storeDocument(Recordset& records, const QString& path, const QByteArray& original, const QString& kind)
{
    // The file is read before edit(), so an unreadable file throws while the record is untouched.
    const QByteArray document = readFile(path);
    const QString name = nameOf(records);
    records.edit();
    records.setValue(QStringLiteral("OLE"), document);
    try {
        records.post();
        return;
    } catch (const RecordConflict& conflict) {
        if (conflict.kind() == RecordConflict::Kind::Removed) {
            const QString question = QStringLiteral("%1“%2”在您编辑期间已被他人从素材库中删除。\n\n"
                                                    "要把您的修改存为一个新的%1“%2”吗？"
                                                    "选择“否”不保存，修改仍留在编辑窗口中。")
                                         .arg(kind, name);
            if (!Prompter::current().question(QStringLiteral("提示"), question)) {
                records.cancel();
                throw AppError(QStringLiteral("没有保存%1“%2”。").arg(kind, name));
            }
            keepAsNewRecord(records, document);
            return;
        }
        // If the stored bytes still equal original, no question is asked and the document is
        // written over the newer row.
        const Stored now = storedNow(records, QStringLiteral("OLE"));
        if (now.document != original) {
            const QString question = QStringLiteral("%1“%2”在您编辑期间已被他人修改并保存。\n\n"
                                                    "要用您的修改覆盖他人的修改吗？"
                                                    "选择“否”不保存，修改仍留在编辑窗口中。")
                                         .arg(kind, name);
            if (!Prompter::current().question(QStringLiteral("提示"), question)) {
                records.cancel();
                throw AppError(QStringLiteral("没有保存%1“%2”。").arg(kind, name));
            }
        }
        records.takeStoredVersion();
        records.post();
    } catch (...) {
        if (records.state() == Recordset::State::Edit)
            records.cancel();
        throw;
    }
}

void rename(Recordset& records, const QString& name, const QString& kind)
{
    const QString before = nameOf(records);
    records.edit();
    records.setValue(QStringLiteral("Name"), name);
    try {
        records.post();
    } catch (const RecordConflict& conflict) {
        records.cancel();
        // A Removed conflict needs no reread, and exists stays false. A Changed conflict rereads
        // the row without its document.
        const Stored now =
            conflict.kind() == RecordConflict::Kind::Changed ? storedNow(records, {}) : Stored{};
        if (!now.exists)
            throw AppError(
                QStringLiteral("%1“%2”已被他人删除，没有重命名。\n%3").arg(kind, before, refreshHint));
        // An unchanged name means someone else changed another field, so the rename is applied
        // again over the newer row.
        if (now.name != before)
            throw AppError(QStringLiteral("%1“%2”已被他人改名为“%3”，没有重命名。\n%4")
                               .arg(kind, before, now.name, refreshHint));
        records.takeStoredVersion();
        records.edit();
        records.setValue(QStringLiteral("Name"), name);
        records.post();
    }
}

void remove(Recordset& records, const QString& kind)
{
    // The name is read before remove(), which leaves the row. Any conflict on delete is reported
    // as removal by someone else.
    const QString name = nameOf(records);
    try {
        records.remove();
    } catch (const RecordConflict&) {
        throw AppError(QStringLiteral("%1“%2”已被他人删除。\n%3").arg(kind, name, refreshHint));
    }
}

} // namespace LibraryChanges
