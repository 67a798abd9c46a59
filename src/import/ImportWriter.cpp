/*
 * Writes an import plan into the materials or index table inside one transaction. write() first
 * picks the files that come and were not left out, and marks each folder on their way up as
 * needed. It then reuses or creates each needed folder, parents first, and keeps its database ID.
 * Finally it appends one document row per file under its folder's ID. The ImportTarget factories
 * choose the table and the two kinds, and for a server project the ID that limits folder reuse and
 * is set on new rows. Returning before commit() discards everything.
 */
#include "import/ImportWriter.h"

#include "common/AppError.h"
#include "common/Names.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "data/Transaction.h"
#include "import/FolderImportCheck.h"
#include "import/FolderImportPlan.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <vector>

ImportTarget ImportTarget::library(qint64 category)
{
    return {QString(TableName::Materials), RecordKind::Category, RecordKind::Material, category};
}

ImportTarget ImportTarget::project(qint64 folder)
{
    return {QString(TableName::Index), RecordKind::Folder, RecordKind::Briefing, folder};
}

ImportTarget ImportTarget::serverProject(qint64 folder, qint64 projectId, const QString& name)
{
    return {QString(TableName::Index), RecordKind::Folder, RecordKind::Briefing, folder, projectId, name};
}

namespace {

// Appends one row and returns the ID the posted row carries. A failing post cancels the pending
// append before rethrowing, so the record set is not left appending for the next row.
qint64 append(Recordset& records, const QString& name, qint64 parent, int kind, const QVariant& document = {})
{
    records.append();
    try {
        records.setValue(QStringLiteral("Name"), storedName(name));
        records.setValue(QStringLiteral("Pid"), parent);
        records.setValue(QStringLiteral("Tid"), kind);
        if (document.isValid())
            records.setValue(QStringLiteral("OLE"), document);
        records.post();
    } catch (...) {
        records.cancel();
        throw;
    }
    return records.value(QStringLiteral("ID")).toLongLong();
}

// A folder of that name already there, so that importing into the same place again
// fills the folders it made the first time; 0 for none.
qint64 existingFolder(Connection& database, const ImportTarget& target, qint64 parent, const QString& name)
{
    QSqlQuery query(database.database());
    // On a server the lookup is limited to the project's own ID; otherwise it is by table and
    // folder kind.
    prepareStatement(query,
                     target.serverProjectId
                         ? Statements::folderNamedInProject(parent, storedName(name), target.serverProjectId)
                         : Statements::folderNamed(QLatin1StringView(target.table.toLatin1()), parent,
                                                   storedName(name), target.folderKind));
    if (!query.exec())
        throw AppError(QStringLiteral("无法读取文件夹“%1”。").arg(name), query.lastError().text());
    // When several folders share the name, the first row the query returns is used.
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The bytes to store, or nothing when the file is no longer what was checked.
std::optional<QByteArray> storedBytes(const ImportFile& file)
{
    // A file that cannot be opened or reads empty is treated as no longer what was checked.
    QFile source(file.stored);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = source.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    // The user's own file may have changed since it was checked.
    if (file.stored == file.path && KnownDocuments::hashOf(bytes) != file.hash)
        return std::nullopt;
    return bytes;
}

} // namespace

namespace ImportWriter {

std::optional<ImportOutcome> write(Connection& database, const FolderImportPlan& plan,
                                   const ImportTarget& target, const QSet<int>& leftOut,
                                   const Progress& progress)
{
    QList<int> coming;
    std::vector<bool> needed(size_t(plan.folders.size()), false);
    for (int n = 0; n < plan.files.size(); ++n) {
        const ImportFile& file = plan.files[n];
        if (file.verdict != ImportVerdict::comes || leftOut.contains(n))
            continue;
        coming << n;
        // Marks the file's folder and its ancestors, stopping at the first folder already marked,
        // since that folder's ancestors were marked with it. For example, a file in a/b/c marks c,
        // b and a; a later file in a/b stops at once.
        for (int at = file.folder; at >= 0 && !needed[size_t(at)]; at = plan.folders[at].parent)
            needed[size_t(at)] = true;
    }

    Transaction transaction(database.database());
    Recordset records(database);
    // An empty result set to append to.
    records.open(target.table == TableName::Materials ? Statements::materialById(-1)
                                                      : Statements::indexById(-1));
    // New rows on a server carry the project's ID; their version starts at the
    // table's default.
    if (target.serverProjectId)
        records.setFixedValue(QStringLiteral("ProjectId"), target.serverProjectId);
    ImportOutcome outcome;
    std::vector<qint64> ids(size_t(plan.folders.size()), 0);
    // Folder -1 is the plan's root, which maps to the target's own parent.
    auto idOf = [&](int folder) { return folder < 0 ? target.parent : ids[size_t(folder)]; };
    // Parents come before their sub-folders in the plan.
    for (int f = 0; f < plan.folders.size(); ++f) {
        if (!needed[size_t(f)])
            continue;
        const ImportFolder& folder = plan.folders[f];
        // A reused folder is not added to outcome.folders, but a top folder goes into topFolders
        // whether it was reused or made.
        ids[size_t(f)] = existingFolder(database, target, idOf(folder.parent), folder.name);
        if (ids[size_t(f)] == 0) {
            ids[size_t(f)] = append(records, folder.name, idOf(folder.parent), target.folderKind);
            outcome.folders << ids[size_t(f)];
        }
        if (folder.parent < 0)
            outcome.topFolders << ids[size_t(f)];
    }
    const int total = int(coming.size());
    for (int done = 0; done < total; ++done) {
        // Asked before each file with the count done so far, and once more at total after the
        // loop, so a cancel at the very end still stores nothing.
        if (progress && !progress(done, total))
            return std::nullopt; // the transaction rolls back
        const ImportFile& file = plan.files[coming[done]];
        const std::optional<QByteArray> bytes = storedBytes(file);
        // A file unreadable at this point is recorded as skipped, with its relative path, and the
        // import goes on.
        if (!bytes) {
            outcome.skipped.append({file.relative, QStringLiteral("无法读取")});
            continue;
        }
        append(records, file.name, idOf(file.folder), target.documentKind, *bytes);
        ++outcome.documents;
    }
    if (progress && !progress(total, total))
        return std::nullopt;
    transaction.commit();
    return outcome;
}

} // namespace ImportWriter
