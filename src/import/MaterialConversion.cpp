/*
 * Converts old-format library materials by passing them through the same check a folder import
 * uses. run() writes each material's bytes into a scratch folder as a plan file. It then runs
 * FolderImportCheck with conversion on and duplicate skipping off. Inside one transaction it
 * writes back the converted file of each one that comes. Plan files and the materials list share
 * their indexes, and that is how each file finds its row's ID.
 */
#include "import/MaterialConversion.h"

#include "common/AppError.h"
#include "common/VerifiedFile.h"
#include "data/Connection.h"
#include "data/ProcessTempFolder.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "data/Transaction.h"
#include "import/FolderImportPlan.h"
#include "import/LibraryMaterials.h"

#include <QFile>
#include <QTemporaryDir>

namespace MaterialConversion {

std::optional<ConversionOutcome> run(Connection& library, ImportOptions options, const Progress& progress)
{
    const QList<LibraryMaterials::Stored> materials = LibraryMaterials::oldFormat(library);
    FolderImportPlan plan;
    plan.scratch = std::make_shared<QTemporaryDir>(ProcessTempFolder::exchangeFolder() +
                                                   QStringLiteral("convert-XXXXXX"));
    if (!plan.scratch->isValid())
        throw AppError(QStringLiteral("无法建立临时文件夹：%1").arg(plan.scratch->errorString()));
    {
        Recordset records(library);
        for (int n = 0; n < materials.size(); ++n) {
            records.open(Statements::materialById(materials[n].id));
            ImportFile file;
            // Numbered file names keep materials of the same name apart in the scratch folder.
            file.path = plan.scratch->filePath(QStringLiteral("material-%1.doc").arg(n));
            file.relative = file.name = materials[n].name;
            VerifiedFile::writeUnsynced(file.path, records.value(QStringLiteral("OLE")).toByteArray());
            plan.files.append(file);
        }
    }
    options.convert = true;
    // Duplicate skipping is off because every file here comes from the library itself.
    options.skipDuplicates = false;
    options.fields.clear();
    FolderImportCheck check(plan, options);
    // The check's skipped count is ignored, and without a progress function the run never cancels.
    if (!check.run([&](int done, int total, int) { return !progress || progress(done, total); }))
        return std::nullopt;

    ConversionOutcome outcome;
    Transaction transaction(library.database());
    Recordset records(library);
    for (int n = 0; n < plan.files.size(); ++n) {
        const ImportFile& file = plan.files[n];
        QFile converted(file.stored);
        // A file the check did not pass, or whose converted copy cannot be opened, is listed as
        // failed, and its material keeps its old bytes.
        if (file.verdict != ImportVerdict::comes || !converted.open(QIODevice::ReadOnly)) {
            outcome.failed << QStringLiteral("%1：%2").arg(file.name, FolderImportPlan::reasonText(file));
            continue;
        }
        records.open(Statements::materialById(materials[n].id));
        if (records.recordCount() != 1)
            continue; // deleted meanwhile
        records.edit();
        records.setValue(QStringLiteral("OLE"), converted.readAll());
        records.post();
        ++outcome.converted;
    }
    transaction.commit();
    return outcome;
}

} // namespace MaterialConversion
