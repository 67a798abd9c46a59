/*
 * Runs the three menu commands from the user's choices to the final message. An import scans the
 * folder into a plan, checks every file with FolderImportCheck under a progress window, shows the
 * preview, has ImportWriter write what was kept, and ends with a summary from ImportSummary::of.
 * Every step shares the one plan, and the preview's left-out set goes to both the writer and the
 * summary. Any AppError on the way becomes one error box and an empty result. The conversion
 * command counts old-format materials first and asks before converting.
 */
#include "import/FolderImportCommands.h"

#include "common/AppError.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "import/FolderImportCheck.h"
#include "import/FolderImportPlan.h"
#include "import/FolderScan.h"
#include "import/ImportPreviewDialog.h"
#include "import/ImportProgress.h"
#include "import/ImportWriter.h"
#include "import/LibraryMaterials.h"
#include "import/MaterialConversion.h"
#include "render/RenderPool.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// The title of every message box these commands show.
const QString caption = QStringLiteral("提示");

// A folder passed in by the caller is used as it stands, with no dialog. If the user cancels the
// dialog the result is empty, and the callers stop there.
QString chooseFolder(QWidget* parent, const QString& folder)
{
    if (!folder.isEmpty())
        return folder;
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择要导入的文件夹"));
}

// The whole command after the choices: check, preview, write, summary.
QList<qint64> importFolder(QWidget* parent, Connection& database, const QString& folder,
                           const ImportTarget& target, const ImportOptions& options, const QString& what,
                           Prompter& prompter, bool againstLibrary)
{
    // An AppError from the scan, the check, the destination lookup or the writer ends the command
    // here, with one error box and an empty list.
    try {
        FolderImportPlan plan = FolderScan::scan(folder);
        // With no Word file at all there would be nothing to preview, so a message is shown
        // instead.
        if (plan.files.isEmpty()) {
            prompter.information(caption,
                                 QStringLiteral("文件夹“%1”中没有 Word 文件，没有导入。").arg(folder));
            return {};
        }
        {
            // The progress window is destroyed when this block ends, before the preview opens.
            ImportProgress progress(parent, QStringLiteral("正在检查文件"));
            FolderImportCheck check(plan, options);
            // Only the library import compares files against what is already stored. Without this
            // call the known documents stay empty.
            if (againstLibrary)
                check.setKnown(LibraryMaterials::known(database));
            // False means the callback cancelled and some verdicts are missing, so the preview is
            // never shown.
            if (!check.run(
                    [&](int done, int total, int skipped) { return progress.update(done, total, skipped); }))
                return {};
        }
        ImportPreviewDialog preview(plan, what, importDestination(database, target), parent);
        if (preview.exec() != QDialog::Accepted)
            return {};
        // These are indices into plan.files that the user unticked in the preview. The writer
        // skips them, and the summary lists them.
        const QSet<int> leftOut = preview.leftOut();
        // The writer returns an empty optional when the user cancelled during writing.
        std::optional<ImportOutcome> outcome;
        {
            ImportProgress progress(parent, QStringLiteral("正在导入"));
            outcome = ImportWriter::write(database, plan, target, leftOut,
                                          [&](int done, int total) { return progress.update(done, total); });
        }
        if (!outcome) {
            prompter.information(caption, QStringLiteral("导入已取消，没有导入任何文件。"));
            return {};
        }
        const ImportSummary summary = ImportSummary::of(plan, *outcome, what, leftOut);
        prompter.information(caption, summary.text, summary.detail);
        // These are the folders made directly under the target, which the caller expands.
        return outcome->topFolders;
    } catch (const AppError& error) {
        prompter.error(caption, QStringLiteral("导入没有完成，没有导入任何文件：%1").arg(error.message()));
        return {};
    }
}

// Conversion and duplicate skipping keep their defaults (both on), and only the worker count comes
// from the render pool.
ImportOptions baseOptions()
{
    ImportOptions options;
    options.workers = RenderPool::defaultSize();
    return options;
}

} // namespace

// Builds the skipped list in plan order: each file with a verdict other than comes, then files
// that come but were unticked, then what the writer itself skipped. With 12 entries the text shows
// the first 8 and a note, and the detail holds all 12. With 5 the text holds all 5 and the detail
// stays empty.
ImportSummary ImportSummary::of(const FolderImportPlan& plan, const ImportOutcome& outcome,
                                const QString& what, const QSet<int>& leftOut)
{
    // The library's folders are its categories.
    const QString folders =
        what == QStringLiteral("个素材") ? QStringLiteral("分类") : QStringLiteral("文件夹");
    ImportSummary summary;
    summary.text = QStringLiteral("已导入 %1 %2，新建 %3 个%4。")
                       .arg(outcome.documents)
                       .arg(what)
                       .arg(outcome.folders.size())
                       .arg(folders);
    QStringList skipped;
    // An index loop is used rather than a range loop, because leftOut holds plan indices.
    for (int n = 0; n < plan.files.size(); ++n) {
        const ImportFile& file = plan.files[n];
        if (file.verdict != ImportVerdict::comes)
            skipped << QStringLiteral("%1：%2").arg(file.relative, FolderImportPlan::reasonText(file));
        else if (leftOut.contains(n))
            skipped << QStringLiteral("%1：没有勾选").arg(file.relative);
    }
    for (const auto& [file, reason] : outcome.skipped)
        skipped << QStringLiteral("%1：%2").arg(file, reason);
    if (skipped.isEmpty())
        return summary;
    // A long list would push the box past the screen: the first few here, all of them
    // in the details.
    constexpr int shown = 8;
    summary.text += QStringLiteral("\n\n以下 %1 个文件没有导入：\n").arg(skipped.size()) +
                    skipped.mid(0, shown).join(u'\n');
    // The detail is filled only past eight entries: with exactly 8, every one is already in the
    // text.
    if (skipped.size() > shown) {
        summary.text += QStringLiteral("\n……（全部文件和原因见“详细信息”）");
        summary.detail = skipped.join(u'\n');
    }
    return summary;
}

// A parent of 0 means the top level. For a local project the name is the database file's base
// name, so "b.proj.db" gives "b.proj". An empty name falls back to the unnamed wording.
QString importDestination(Connection& database, const ImportTarget& target)
{
    const bool library = target.table == TableName::Materials;
    if (target.parent == 0) {
        if (library)
            return QStringLiteral("素材库顶层");
        const QString project = target.serverProjectId
                                    ? target.projectName
                                    : QFileInfo(database.databasePath()).completeBaseName();
        return project.isEmpty() ? QStringLiteral("工程目录顶层")
                                 : QStringLiteral("工程“%1”的目录顶层").arg(project);
    }
    // Otherwise the parent record's Name is looked up by id: in the materials table for the
    // library, and scoped to the server project when there is one. With no row found, the name is
    // empty.
    Recordset records(database);
    records.open(library ? Statements::materialById(target.parent)
                 : target.serverProjectId
                     ? Statements::indexByIdInProject(target.parent, target.serverProjectId)
                     : Statements::indexById(target.parent));
    const QString name = records.eof() ? QString() : records.value(QStringLiteral("Name")).toString();
    return QStringLiteral("%1“%2”").arg(library ? QStringLiteral("素材库分类") : QStringLiteral("工程文件夹"),
                                        name);
}

// A library import always runs against the library's known materials, with the base options: old
// formats are converted and duplicates skipped.
QList<qint64> LibraryFolderImport::run(QWidget* parent, Connection& library, qint64 intoCategory,
                                       Prompter& prompter, const QString& folder)
{
    const QString chosen = chooseFolder(parent, folder);
    if (chosen.isEmpty())
        return {};
    return importFolder(parent, library, chosen, ImportTarget::library(intoCategory), baseOptions(),
                        QStringLiteral("个素材"), prompter, true);
}

// Asks the two choices first; cancelling returns before anything is scanned. Both boxes start
// unticked, so by default nothing is converted and no bookmarks are written.
QList<qint64> ProjectFolderImport::run(QWidget* parent, Connection& project, const ImportTarget& into,
                                       const FieldValues& overview, Prompter& prompter, const QString& folder)
{
    const QString chosen = chooseFolder(parent, folder);
    if (chosen.isEmpty())
        return {};
    // The check boxes are children of this stack dialog, so they are still alive to be read after
    // exec returns and are freed with it.
    QDialog choices(parent);
    choices.setObjectName(QStringLiteral("ProjectImportOptions"));
    choices.setWindowTitle(QStringLiteral("导入文件夹为交底"));
    auto* convert = new QCheckBox(QStringLiteral("把旧格式（.doc、.rtf 等）转换为 .docx"), &choices);
    convert->setObjectName(QStringLiteral("ConvertOldFormats"));
    auto* fields = new QCheckBox(QStringLiteral("写入工程概况"), &choices);
    fields->setObjectName(QStringLiteral("WriteOverview"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choices);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &choices, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &choices, &QDialog::reject);
    auto* layout = new QVBoxLayout(&choices);
    layout->addWidget(convert);
    layout->addWidget(fields);
    layout->addWidget(buttons);
    if (choices.exec() != QDialog::Accepted)
        return {};
    ImportOptions options = baseOptions();
    options.convert = convert->isChecked();
    options.skipDuplicates = false; // a project may hold the same briefing in two places
    // Left empty unless ticked; empty fields mean no bookmark is written.
    if (fields->isChecked())
        options.fields = overview;
    // Passing false skips the comparison with a library; the known documents stay empty.
    return importFolder(parent, project, chosen, into, options, QStringLiteral("份交底"), prompter, false);
}

// Returns the number converted, and 0 when there was nothing to convert, when the user declined or
// cancelled, or on an AppError.
int MaterialConversionCommand::run(QWidget* parent, Connection& library, Prompter& prompter)
{
    try {
        // The list is only counted here, to word the question; the conversion itself finds the
        // materials again.
        const int count = int(LibraryMaterials::oldFormat(library).size());
        if (count == 0) {
            prompter.information(caption, QStringLiteral("素材库中没有旧格式的素材，不需要转换。"));
            return 0;
        }
        if (!prompter.question(caption, QStringLiteral("素材库中有 %1 个旧格式（.doc 等）的素材。\n\n"
                                                       "转换为 .docx 后生成交底会快得多。现在转换吗？")
                                            .arg(count)))
            return 0;
        std::optional<ConversionOutcome> outcome;
        {
            ImportProgress progress(parent, QStringLiteral("正在转换旧格式素材"));
            outcome = MaterialConversion::run(
                library, baseOptions(), [&](int done, int total) { return progress.update(done, total); });
        }
        if (!outcome) {
            prompter.information(caption, QStringLiteral("转换已取消，素材没有改变。"));
            return 0;
        }
        QString text = QStringLiteral("已转换 %1 个素材。").arg(outcome->converted);
        // Unlike the import summary, every failed material is listed in the text, with no cap.
        if (!outcome->failed.isEmpty())
            text += QStringLiteral("\n\n以下素材无法转换，保持原样：\n") + outcome->failed.join(u'\n');
        prompter.information(caption, text);
        return outcome->converted;
    } catch (const AppError& error) {
        prompter.error(caption, QStringLiteral("转换没有完成，素材没有改变：%1").arg(error.message()));
        return 0;
    }
}
