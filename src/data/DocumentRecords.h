#pragma once

#include <QByteArray>
#include <QString>

class Recordset;

// The four ways a Word document travels between a file and the OLE field of the
// current record. Bytes are copied exactly; failures throw AppError.
namespace DocumentRecords {

// Writes the record's document to path, replacing the file whole and checking its size
// (VerifiedFile::writeUnsynced: the record keeps the document); an empty field gives a
// zero-byte file.
void writeDocumentToFile(Recordset& records, const QString& path);
// Stores the whole file into the current record and posts.
void storeFileIntoRecord(Recordset& records, const QString& path);
// Appends a folder (RecordKind::Folder) and returns its new ID.
qint64 appendFolder(Recordset& records, const QString& name, qint64 parentId);
// Appends a briefing (RecordKind::Briefing) holding the file and returns its new ID.
qint64 appendBriefing(Recordset& records, const QString& name, qint64 parentId, const QString& path);
// The same with the document's bytes.
qint64 appendBriefing(Recordset& records, const QString& name, qint64 parentId, const QByteArray& document);

} // namespace DocumentRecords
