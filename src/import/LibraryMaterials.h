#pragma once

#include "import/FolderImportCheck.h"

#include <QList>
#include <QString>
#include <functional>

class Connection;

// The library's materials as far as importing and converting need them.
namespace LibraryMaterials {

// Every material's hash and text (read by workers), so that an import does not add a
// material twice. Materials without a document count by nothing.
KnownDocuments known(Connection& library);

struct Stored {
    qint64 id = 0;
    QString name;
};
// Materials stored in an old format (Word 97, RTF: anything but a zip package), in
// the library's order.
QList<Stored> oldFormat(Connection& library);

} // namespace LibraryMaterials
