#include "data/DocumentRecords.h"

#include "common/AppError.h"
#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/Recordset.h"

#include <QFile>

namespace {

const QString documentField = QStringLiteral("OLE");

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(path, file.errorString()));
    // A stored empty document is an empty value, not a missing one.
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

// Runs the change and posts it; a refused post leaves the set browsing again, so the
// next move does not try the same post once more.
template <typename Change> void postOrCancel(Recordset& records, Change change)
{
    try {
        change();
        records.post();
    } catch (...) {
        records.cancel();
        throw;
    }
}

} // namespace

namespace DocumentRecords {

void writeDocumentToFile(Recordset& records, const QString& path)
{
    // Verified: a short file would open as a shorter or empty document, and a store
    // would then put that back into the record. Not synced: the record keeps the
    // document, and what goes back into it is the engine's own synced save.
    VerifiedFile::writeUnsynced(path, records.value(documentField).toByteArray());
}

void storeFileIntoRecord(Recordset& records, const QString& path)
{
    const QByteArray bytes = readWholeFile(path);
    records.edit();
    postOrCancel(records, [&] { records.setValue(documentField, bytes); });
}

qint64 appendFolder(Recordset& records, const QString& name, qint64 parentId)
{
    records.append();
    postOrCancel(records, [&] {
        records.setValue(QStringLiteral("Name"), name);
        records.setValue(QStringLiteral("Pid"), parentId);
        records.setValue(RecordKind::Column, RecordKind::Folder);
    });
    return records.value(QStringLiteral("ID")).toLongLong();
}

qint64 appendBriefing(Recordset& records, const QString& name, qint64 parentId, const QString& path)
{
    return appendBriefing(records, name, parentId, readWholeFile(path));
}

qint64 appendBriefing(Recordset& records, const QString& name, qint64 parentId, const QByteArray& document)
{
    // A stored empty document is an empty value, not a missing one.
    const QByteArray bytes = document.isNull() ? QByteArray("", 0) : document;
    records.append();
    postOrCancel(records, [&] {
        records.setValue(QStringLiteral("Name"), name);
        records.setValue(RecordKind::Column, RecordKind::Briefing);
        records.setValue(QStringLiteral("Pid"), parentId);
        records.setValue(documentField, bytes);
    });
    return records.value(QStringLiteral("ID")).toLongLong();
}

} // namespace DocumentRecords
