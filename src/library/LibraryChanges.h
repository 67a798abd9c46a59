#pragma once

#include <QByteArray>
#include <QString>

class Recordset;

// Changes to a library record that may meet someone else's: on a team library two
// people can change the same material. Nothing of theirs is overwritten without a
// question, and nothing of ours is dropped without one. A file library never
// conflicts, and there these are plain stores.
namespace LibraryChanges {

// kind: "素材" or "样式", as the messages name the record.

// Stores the document in path into the current record. original is the document as
// it was when the editing began. When someone else changed the record meanwhile: if
// they left the document alone the store goes ahead; if not, asks whether to replace
// theirs. When someone deleted the record: asks whether to keep the document as a new
// record of that name in the same folder. A "no" throws AppError saying that nothing
// was stored, so an editing window keeps its changes.
void storeDocument(Recordset& records, const QString& path, const QByteArray& original, const QString& kind);

// Renames the current record. Someone else's change to anything but the name does
// not stop it; their rename or delete does, with a message.
void rename(Recordset& records, const QString& name, const QString& kind);

// Deletes the current record; one already deleted by someone else is said so.
void remove(Recordset& records, const QString& kind);

} // namespace LibraryChanges
