// The preview of a checked plan: the tree with counts, ticks that leave files out, and
// the skipped files with their reasons.
#include "import/FolderImportPlan.h"
#include "import/ImportPreviewDialog.h"

#include <QTreeWidget>
#include <QtTest>

namespace {

FolderImportPlan samplePlan()
{
    FolderImportPlan plan;
    plan.root = QStringLiteral("/资料");
    plan.folders = {{QStringLiteral("地基"), QStringLiteral("地基"), -1},
                    {QStringLiteral("钢筋"), QStringLiteral("地基/钢筋"), 0},
                    {QStringLiteral("空"), QStringLiteral("空"), -1}};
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

QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& start)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

class TestImportPreview : public QObject {
    Q_OBJECT

private slots:
    void showsCountsAndReasons();
    void untickedPartsAreLeftOut_data();
    void untickedPartsAreLeftOut();
};

void TestImportPreview::showsCountsAndReasons()
{
    const FolderImportPlan plan = samplePlan();
    ImportPreviewDialog dialog(plan, QStringLiteral("个素材"));
    auto* coming = dialog.findChild<QTreeWidget*>(QStringLiteral("ComingTree"));
    auto* skipped = dialog.findChild<QTreeWidget*>(QStringLiteral("SkippedList"));
    QVERIFY(coming && skipped);
    QCOMPARE(coming->headerItem()->text(0), QStringLiteral("将要导入 4 个素材"));
    QVERIFY(itemNamed(coming, QStringLiteral("地基（3 个素材）")));
    QVERIFY(itemNamed(coming, QStringLiteral("钢筋（2 个素材）")));
    QVERIFY(!itemNamed(coming, QStringLiteral("空"))); // nothing of it comes
    QCOMPARE(skipped->topLevelItemCount(), 1);
    QCOMPARE(skipped->topLevelItem(0)->text(0), QStringLiteral("空/加密.docx"));
    QCOMPARE(skipped->topLevelItem(0)->text(1), QStringLiteral("文件已加密"));
}

void TestImportPreview::untickedPartsAreLeftOut_data()
{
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
    ImportPreviewDialog dialog(plan, QStringLiteral("个素材"));
    auto* coming = dialog.findChild<QTreeWidget*>(QStringLiteral("ComingTree"));
    if (!untick.isEmpty())
        itemNamed(coming, untick)->setCheckState(0, Qt::Unchecked);
    const QSet<int> expected(leftOut.begin(), leftOut.end());
    QCOMPARE(dialog.leftOut(), expected);
    QCOMPARE(coming->headerItem()->text(0), header);
}

QTEST_MAIN(TestImportPreview)
#include "tst_importpreview.moc"
