#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "generation/FrameBriefingMaker.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

// Automatic generation into the fixture project from the bundled library: category
// 模板工程 holds 模板安装/模板拆除/高支模施工技术交底, 钢筋工程 holds 钢筋加工/…
class TestAutoGeneration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_fixture = std::make_unique<ProjectFixture>();
        m_library = std::make_unique<Connection>(m_fixture->folder.paths().libraryDatabase());
        m_window = m_fixture->open();
    }

    void cleanup()
    {
        m_window = nullptr;
        m_fixture.reset();
        m_library.reset();
        m_prompter.reset();
    }

    void openingClearsTicks()
    {
        m_library->execute({QStringLiteral("UPDATE Material SET IsSel=1"), {}});
        TFrmAutoJD dialog(target());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底"));
        QCOMPARE(dialog.ComBoxStyles->count(), 2);
        Recordset materials(*m_library);
        materials.open({QStringLiteral("Select * From Material Where IsSel=1"), {}});
        QCOMPARE(materials.recordCount(), 0);
        QCOMPARE(dialog.GetCategoryName(999), QStringLiteral("-1"));
        QCOMPARE(dialog.GetCategoryName(1), QStringLiteral("模板工程"));
        QCOMPARE(dialog.FindFolderId(QStringLiteral("模板工程")), m_fixture->folderId);
        QCOMPARE(dialog.FindFolderId(QStringLiteral("模板安装交底")), 0); // a briefing, not a folder
    }

    void filing_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("shape");
        const QString base = QStringLiteral("模板工程(模板安装交底 模板拆除交底%1) 其他%2");
        QTest::newRow("nothing ticked") << QStringList{} << "" << base.arg("", "");
        QTest::newRow("ticked category") << QStringList{"钢筋工程"} << "" << base.arg("", "");
        QTest::newRow("two of one category")
            << QStringList{"模板拆除技术交底", "模板安装技术交底"} << ""
            << base.arg(" 模板安装技术交底 模板拆除技术交底", ""); // in query order
        QTest::newRow("new category folder") << QStringList{"钢筋加工技术交底", "钢筋绑扎技术交底"} << ""
                                             << base.arg("", " 钢筋工程(钢筋加工技术交底 钢筋绑扎技术交底)");
        QTest::newRow("folder deep in the tree")
            << QStringList{"钢筋加工技术交底"} << "deep"
            << QStringLiteral("模板工程(模板安装交底 模板拆除交底 钢筋工程(钢筋加工技术交底)) 其他");
        QTest::newRow("missing category")
            << QStringList{"钢筋加工技术交底"} << "orphan" << base.arg("", " -1(钢筋加工技术交底)");
    }

    void filing()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, prepare);
        QFETCH(QString, shape);
        if (prepare == QLatin1String("deep")) {
            Connection project(m_fixture->project);
            project.execute({QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid) VALUES (?, ?, 0)"),
                             {m_fixture->folderId, QStringLiteral("钢筋工程")}});
            m_window->ReloadIndex();
        } else if (prepare == QLatin1String("orphan")) {
            m_library->execute({QStringLiteral("UPDATE Material SET Pid=999 WHERE Name=?"),
                                {QStringLiteral("钢筋加工技术交底")}});
        }
        ProjectFixture::click(m_window, m_fixture->first); // a briefing on screen
        const QString before = ProjectFixture::shape(m_window);
        TFrmAutoJD dialog(target());
        tick(dialog, ticked);
        dialog.BtnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ProjectFixture::shape(m_window), shape);
        QVERIFY(m_window->FramerOffice->DocumentPath().isEmpty());
        QCOMPARE(m_window->PanelImage->isVisible(), shape != before); // only when something was made
        if (ticked.contains(QStringLiteral("钢筋工程")) || ticked.isEmpty())
            return;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底  已完成:100%"));
        QVERIFY(!QFile::exists(m_fixture->folder.paths().styleCopy()));
        QVERIFY(!QFile::exists(m_fixture->folder.paths().editTempFile()));
    }

    void generatedBriefingIsComplete()
    {
        TFrmAutoJD dialog(target());
        dialog.ComBoxStyles->setCurrentIndex(1); // 安全技术交底记录
        tick(dialog, {QStringLiteral("模板安装技术交底")});
        dialog.BtnOKClick();
        const QString text = DocxReader::text(m_fixture->document(newestId()));
        QVERIFY(text.contains(QStringLiteral("安全技术交底记录")));
        QVERIFY(text.indexOf(QStringLiteral("立杆底部设垫板")) >
                text.indexOf(QStringLiteral("安全技术交底内容")));
        QVERIFY(text.indexOf(QStringLiteral("立杆底部设垫板")) <
                text.indexOf(QStringLiteral("针对性补充交底")));
        QCOMPARE(text.count(QStringLiteral("滨江花园")), 1);
    }

    void unreadableMaterialIsSkipped()
    {
        m_library->execute({QStringLiteral("UPDATE Material SET OLE=? WHERE Name=?"),
                            {QByteArray("garbage"), QStringLiteral("模板安装技术交底")}});
        TFrmAutoJD dialog(target());
        tick(dialog, {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底")});
        dialog.BtnOKClick();
        QCOMPARE(dialog.skipped(), QStringList{QStringLiteral("模板安装技术交底")});
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板拆除技术交底) 其他"));
        QVERIFY(m_prompter->messages().last().contains(QStringLiteral("模板安装技术交底")));
    }

    void stopHalfWay()
    {
        TFrmAutoJD dialog(target());
        tick(dialog, {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底")});
        // 取消 while the first material is being made: that briefing is kept, the rest is not made.
        connect(&dialog, &QWidget::windowTitleChanged, &dialog, [&dialog](const QString& title) {
            if (title.contains(QStringLiteral("已完成")) && dialog.ProgressBars->value() >= 2)
                dialog.reject();
        });
        dialog.BtnOKClick();
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板安装技术交底) 其他"));
    }

    void emptyLibrary()
    {
        m_library->execute({QStringLiteral("DELETE FROM Material"), {}});
        m_library->execute({QStringLiteral("DELETE FROM Template"), {}});
        TFrmAutoJD dialog(target());
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|没有找到\"交底样式\"无法新建。")});
        dialog.BtnOKClick(); // refused without a style
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|没有可用的交底样式，无法生成交底。"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底"));
        QVERIFY(dialog.isVisible() || dialog.result() != int(QDialog::Accepted));
    }

private:
    GenerationTarget target()
    {
        BriefingFields fields;
        m_window->ProjectFields.forEach([&fields](const QString& name, const QString& value) {
            fields.append({name, value});
        });
        return {m_window->ADOConTemplet, m_window->ADOConFile, fields,
                [this]() -> std::unique_ptr<BriefingMaker> {
                    return std::make_unique<FrameBriefingMaker>(
                        *m_window->FramerOffice, *m_window->PanelImage, m_fixture->folder.paths());
                },
                [this] { m_window->ReloadIndex(); }};
    }

    static void tick(TFrmAutoJD& dialog, const QStringList& names)
    {
        QAbstractItemModel* model = dialog.cxTreeMaterial->model();
        dialog.cxTreeMaterial->expandAll();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex node = model->index(row, 0, parent);
                if (names.contains(node.data().toString()))
                    QVERIFY(model->setData(node, Qt::Checked, Qt::CheckStateRole));
                walk(node);
            }
        };
        walk({});
    }

    qint64 newestId() const
    {
        Connection project(m_fixture->project);
        Recordset index(project);
        index.open(Statements::indexAll());
        return index.valueAt(index.recordCount() - 1, QStringLiteral("ID")).toLongLong();
    }

    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ProjectFixture> m_fixture;
    std::unique_ptr<Connection> m_library;
    TFrmChild* m_window = nullptr;
};

QTEST_MAIN(TestAutoGeneration)
#include "tst_autogeneration.moc"
