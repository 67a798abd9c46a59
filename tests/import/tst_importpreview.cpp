// The preview of a checked plan: where things go, the tree with counts, ticks that
// leave files out, and the skipped files with their reasons.
#include "common/RecordKinds.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "import/FolderImportCommands.h"
#include "import/FolderImportPlan.h"
#include "import/ImportPreviewDialog.h"
#include "import/ImportWriter.h"
#include "support/TempProgramFolder.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Builds a plan of three folders and five files. Each folder's third value is -1 at the top and 0
// for 钢筋, the index of 地基, whose path it extends. Each file's folder is an index into
// plan.folders, and -1 puts 总说明 at the root. Four files come. The encrypted file is the only file
// of 空, so nothing in 空 comes, while 地基 counts 3: 土方 plus the two in 钢筋.
FolderImportPlan samplePlan()
{
    FolderImportPlan plan;
    plan.root = QStringLiteral("/资料");
    plan.folders = {{QStringLiteral("地基"), QStringLiteral("地基"), -1},
                    {QStringLiteral("钢筋"), QStringLiteral("地基/钢筋"), 0},
                    {QStringLiteral("空"), QStringLiteral("空"), -1}};
    // The display name is the complete base name, so "地基/钢筋/绑扎.doc" gives "绑扎"; the verdict
    // defaults to comes.
    const auto file = [](const QString& relative, int folder, ImportVerdict verdict = ImportVerdict::comes) {
        ImportFile f;
        f.relative = relative;
        f.name = QFileInfo(relative).completeBaseName();
        f.folder = folder;
        f.verdict = verdict;
        return f;
    };
    plan.files = {file(QStringLiteral("地基/土方.docx"), 0), file(QStringLiteral("地基/钢筋/绑扎.doc"), 1),
                  file(QStringLiteral("地基/钢筋/焊接.doc"), 1), file(QStringLiteral("总说明.docx"), -1),
                  file(QStringLiteral("空/加密.docx"), 2, ImportVerdict::encrypted)};
    return plan;
}

// Labels carry a count suffix, as in "地基（3 个素材）", so items are matched by prefix at any depth;
// value(0) gives null when nothing matches, which the check for 空 relies on.
QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& start)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

// m_program is a temporary program folder that only saysWhereThingsGo uses, for its library
// database and for a new project.
class TestImportPreview : public QObject {
    Q_OBJECT

private slots:
    void showsCountsAndReasons();
    void untickedPartsAreLeftOut_data();
    void untickedPartsAreLeftOut();
    void summaryKeepsLongListsInTheDetail_data();
    void summaryKeepsLongListsInTheDetail();
    void saysWhereThingsGo_data();
    void saysWhereThingsGo();

private:
    TempProgramFolder m_program;
};

void TestImportPreview::showsCountsAndReasons()
{
    const FolderImportPlan plan = samplePlan();
    ImportPreviewDialog dialog(plan, QStringLiteral("个素材"), QStringLiteral("素材库顶层"));
    auto* coming = dialog.findChild<QTreeWidget*>(QStringLiteral("ComingTree"));
    auto* skipped = dialog.findChild<QTreeWidget*>(QStringLiteral("SkippedList"));
    QVERIFY(coming && skipped);
    // Only the four files whose verdict is comes are counted; the encrypted one is not.
    QCOMPARE(coming->headerItem()->text(0), QStringLiteral("将要导入 4 个素材"));
    // 地基 counts its own file plus the two in its sub-folder 钢筋.
    QVERIFY(itemNamed(coming, QStringLiteral("地基（3 个素材）")));
    QVERIFY(itemNamed(coming, QStringLiteral("钢筋（2 个素材）")));
    QVERIFY(!itemNamed(coming, QStringLiteral("空"))); // nothing of it comes
    QCOMPARE(skipped->topLevelItemCount(), 1);
    QCOMPARE(skipped->topLevelItem(0)->text(0), QStringLiteral("空/加密.docx"));
    QCOMPARE(skipped->topLevelItem(0)->text(1), QStringLiteral("文件已加密"));

    // Everything unticked: nothing to import, 导入 cannot be pressed.
    auto* import = dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"));
    QVERIFY(import->isEnabled());
    // Only top-level items are unticked (地基 and 总说明), yet the count falls to 0, so unticking 地基
    // also drops the files of 钢筋 below it.
    for (int i = 0; i < coming->topLevelItemCount(); ++i)
        coming->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(coming->headerItem()->text(0), QStringLiteral("将要导入 0 个素材"));
    QVERIFY(!import->isEnabled());
}

void TestImportPreview::untickedPartsAreLeftOut_data()
{
    // leftOut holds indices into plan.files: 土方 is 0, the 钢筋 files are 1 and 2, and 总说明 is 3. Each
    // header is 4 minus the files left out, e.g. unticking 地基 leaves 4 - 3 = 1.
    QTest::addColumn<QString>("untick");
    QTest::addColumn<QList<int>>("leftOut");
    QTest::addColumn<QString>("header");

    QTest::newRow("nothing") << QString() << QList<int>{} << "将要导入 4 个素材";
    QTest::newRow("a file") << "总说明" << QList<int>{3} << "将要导入 3 个素材";
    QTest::newRow("a sub-folder") << "钢筋" << QList<int>{1, 2} << "将要导入 2 个素材";
    QTest::newRow("a folder with its sub-folder") << "地基" << QList<int>{0, 1, 2} << "将要导入 1 个素材";
}

void TestImportPreview::untickedPartsAreLeftOut()
{
    QFETCH(QString, untick);
    QFETCH(QList<int>, leftOut);
    QFETCH(QString, header);
    const FolderImportPlan plan = samplePlan();
    ImportPreviewDialog dialog(plan, QStringLiteral("个素材"), QStringLiteral("素材库顶层"));
    auto* coming = dialog.findChild<QTreeWidget*>(QStringLiteral("ComingTree"));
    // An empty untick touches nothing; otherwise the first item whose label starts with it is
    // unticked.
    if (!untick.isEmpty())
        itemNamed(coming, untick)->setCheckState(0, Qt::Unchecked);
    // A set, so the order in which leftOut() reports the indices does not matter.
    const QSet<int> expected(leftOut.begin(), leftOut.end());
    QCOMPARE(dialog.leftOut(), expected);
    QCOMPARE(coming->headerItem()->text(0), header);
}

void TestImportPreview::saysWhereThingsGo_data()
{
    // The project rows expect 滨江花园, the base name of the project file created below; %1 is filled
    // with the name of the folder created when intoFolder is set.
    QTest::addColumn<bool>("library");
    QTest::addColumn<bool>("intoFolder"); // a new category or folder; else the top
    QTest::addColumn<QString>("said");    // %1: that folder's name
    QTest::newRow("library top") << true << false << "素材库顶层";
    QTest::newRow("library category") << true << true << "素材库分类“%1”";
    QTest::newRow("project top") << false << false << "工程“滨江花园”的目录顶层";
    QTest::newRow("project folder") << false << true << "工程文件夹“%1”";
}

void TestImportPreview::saysWhereThingsGo()
{
    QFETCH(bool, library);
    QFETCH(bool, intoFolder);
    QFETCH(QString, said);
    Connection database(library ? m_program.paths().libraryDatabase()
                                : m_program.newProject(QStringLiteral("滨江花园.KXF")));
    // 0 stands for the top; it is replaced by the new record's ID when a folder is created.
    qint64 parent = 0;
    if (intoFolder) {
        const QString name = library ? QStringLiteral("钢筋工程") : QStringLiteral("主体结构");
        Recordset records(database);
        // The new record is placed at the top (Pid 0) and given the category kind in the library
        // or the folder kind in a project, matching the wording each row expects.
        records.open(library ? Statements::materialById(-1) : Statements::indexById(-1));
        records.append();
        records.setValue(QStringLiteral("Name"), name);
        records.setValue(QStringLiteral("Pid"), 0);
        records.setValue(QStringLiteral("Tid"), library ? RecordKind::Category : RecordKind::Folder);
        records.post();
        // The ID is read back after post and becomes the parent that the import target names.
        parent = records.value(QStringLiteral("ID")).toLongLong();
        said = said.arg(name);
    }
    // The same text is then handed to the dialog, whose label puts the plan root before it.
    const QString destination =
        importDestination(database, library ? ImportTarget::library(parent) : ImportTarget::project(parent));
    QCOMPARE(destination, said);
    const FolderImportPlan plan = samplePlan();
    ImportPreviewDialog dialog(plan, QStringLiteral("个素材"), destination);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("ImportDestination"))->text(),
             QStringLiteral("来自“/资料”，导入到%1：").arg(said));
}

// QTEST_MAIN and the moc include may come before the last two slots' bodies because those slots
// are declared in the class; the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestImportPreview)
#include "tst_importpreview.moc"

void TestImportPreview::summaryKeepsLongListsInTheDetail_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("bad");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("lines"); // of the text
    QTest::addColumn<bool>("hasDetail");

    QTest::newRow("library, none left") << "个素材" << 0 << "已导入 4 个素材，新建 2 个分类。" << 1 << false;
    // With 3 unreadable files the text grows from 1 line to 6, still with no detail.
    QTest::newRow("project, a few left")
        << "份交底" << 3 << "已导入 4 份交底，新建 2 个文件夹。" << 6 << false;
    // Eight shown, then a line that points to the details.
    QTest::newRow("library, many left")
        << "个素材" << 200 << "已导入 4 个素材，新建 2 个分类。" << 12 << true;
}

void TestImportPreview::summaryKeepsLongListsInTheDetail()
{
    QFETCH(QString, what);
    QFETCH(int, bad);
    QFETCH(QString, start);
    QFETCH(int, lines);
    QFETCH(bool, hasDetail);
    FolderImportPlan plan = samplePlan();
    // Dropping the encrypted file leaves only the bad files added below as skipped, so what the
    // text lists depends on bad alone.
    plan.files.removeLast();
    for (int n = 0; n < bad; ++n) {
        ImportFile file;
        file.relative = QStringLiteral("坏/文件%1.docx").arg(n);
        file.verdict = ImportVerdict::unreadable;
        plan.files << file;
    }
    ImportOutcome outcome;
    outcome.documents = 4;
    // Four documents give the "已导入 4" part of each expected start, and two folder entries give "新建
    // 2 个".
    outcome.folders = {1, 2};
    const ImportSummary summary = ImportSummary::of(plan, outcome, what, {});
    QVERIFY2(summary.text.startsWith(start), qPrintable(summary.text));
    QCOMPARE(summary.text.split(u'\n').size(), lines);
    QCOMPARE(!summary.detail.isEmpty(), hasDetail);
    if (hasDetail) {
        // With 200 files the text stops after eight, but the detail runs down to the last file,
        // 坏/文件199.docx, followed by its full-width colon.
        QCOMPARE(summary.detail.split(u'\n').size(), bad); // every file, with its reason
        QVERIFY(summary.detail.contains(QStringLiteral("坏/文件%1.docx：").arg(bad - 1)));
    }
}
