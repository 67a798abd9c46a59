#pragma once

#include "import/FolderImportCheck.h"

#include <QList>
#include <QString>
#include <functional>

class Connection;

// The library's materials as far as importing and converting need them.
namespace LibraryMaterials {

// Every material's hash and text (read by the parsing worker), so that an import does
// not add a material twice. Old-format materials (.doc) count by their hash only, so
// that no engine runs over the whole library; materials without a document not at all.
KnownDocuments known(Connection& library);

struct Stored {
    qint64 id = 0;
    QString name;
};
// Materials stored in an old format (Word 97, RTF: anything but a zip package), in
// the library's order.
QList<Stored> oldFormat(Connection& library);

} // namespace LibraryMaterials
