/*
 * Copies one bundled document out of the built program's library file into a file at path: the
 * style is the Template row with Tid 1, and the material is the Material row with Tid 2.
 */
#include "support/LibraryDocuments.h"

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "support/TempProgramFolder.h"

namespace {

void extract(const QString& table, int tid, const QString& path)
{
    Connection library(builtProgram().libraryDatabase());
    Recordset records(library);
    records.open({QStringLiteral("Select * From %1 Where Tid=?").arg(table), {tid}});
    DocumentRecords::writeDocumentToFile(records, path);
}

} // namespace

void extractStyle(const QString& path)
{
    extract(QStringLiteral("Template"), 1, path);
}

void extractMaterial(const QString& path)
{
    extract(QStringLiteral("Material"), 2, path);
}
