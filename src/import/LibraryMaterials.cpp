/*
 * Reads every row of the materials table and keeps only material rows that carry document bytes.
 * known() indexes them by content hash and by normalised text, so that an import can recognise
 * materials the library already has. oldFormat() lists those whose bytes are not a zip package.
 */
#include "import/LibraryMaterials.h"

#include "common/RecordKinds.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "search/DocumentTextReader.h"

namespace {

bool isMaterial(const Recordset& records)
{
    return records.value(QString(RecordKind::Column)).toInt() == RecordKind::Material;
}

} // namespace

namespace LibraryMaterials {

KnownDocuments known(Connection& library)
{
    KnownDocuments known;
    Recordset records(library);
    records.open(Statements::materialAll());
    // Old-format materials would need an engine each, on every import: they count by
    // their bytes only until they are converted.
    DocumentTextReader reader(DocumentTextReader::Engine::leftOut);
    for (records.first(); !records.eof(); records.next()) {
        if (!isMaterial(records))
            continue;
        const QByteArray bytes = records.value(QStringLiteral("OLE")).toByteArray();
        if (bytes.isEmpty())
            continue;
        const QString name = records.value(QStringLiteral("Name")).toString();
        known.byHash.insert(KnownDocuments::hashOf(bytes), name);
        // When the reader yields nothing, value_or supplies an empty string, and such a material
        // is indexed by its hash only.
        const QString text = KnownDocuments::normalised(reader(bytes).value_or(QString()));
        if (!text.isEmpty())
            known.byText.insert(text, name);
    }
    return known;
}

QList<Stored> oldFormat(Connection& library)
{
    QList<Stored> found;
    Recordset records(library);
    records.open(Statements::materialAll());
    for (records.first(); !records.eof(); records.next()) {
        if (!isMaterial(records))
            continue;
        const QByteArray bytes = records.value(QStringLiteral("OLE")).toByteArray();
        // A .docx is a zip package, which starts with the local file header signature PK\x03\x04.
        // Any other non-empty bytes count as old format.
        if (!bytes.isEmpty() && !bytes.startsWith(QByteArrayLiteral("PK\x03\x04")))
            found.append({records.value(QStringLiteral("ID")).toLongLong(),
                          records.value(QStringLiteral("Name")).toString()});
    }
    return found;
}

} // namespace LibraryMaterials
