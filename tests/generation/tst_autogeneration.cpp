/*
 * Qt Test cases for automatic briefing generation through the TFrmAutoJD dialog and the project
 * window, each run once per library backend row (library file or server). target() builds the
 * GenerationTarget every case hands the dialog: library and project connections, the project's
 * fields, a maker factory, an index reload and a journal folder. The maker factory wraps the
 * worker maker in HookedMaker, so a case can watch or act before each material is made. Cases
 * check ticking, where briefings are filed, the messages recorded by m_prompter, and failures in
 * the middle of a run. Others kill a child process to check that the journal offers an interrupted
 * run again. init opens the backend and window, and cleanup clears them again.
 */
#include "common/ProcessIdentity.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "generation/GenerationJournal.h"
#include "generation/GenerationSummary.h"
#include "generation/StoreBatch.h"
#include "generation/WorkerBriefingMaker.h"
#include "library/LibraryPanel.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/GenerationDialog.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"
#include "support/ProjectWindowTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

// The real maker, with a look at each material before it is made.
class HookedMaker : public BriefingMaker {
public:
    // Takes ownership of the wrapped maker; the hook may be empty.
    HookedMaker(std::unique_ptr<BriefingMaker> maker, std::function<void(const QString&)> hook)
        : m_maker(std::move(maker))
        , m_hook(std::move(hook))
    {
    }
    // Passed straight through; the hook sees only materials.
    void setStyle(const QByteArray& style, const QString& styleName) override
    {
        m_maker->setStyle(style, styleName);
    }
    // The hook runs before the wrapped make, so it sees every material the run tries, in the run's
    // order, including one whose make then fails.
    QByteArray make(const QByteArray& material, const QString& materialName,
                    const BriefingFields& fields) override
    {
        if (m_hook)
            m_hook(materialName);
        return m_maker->make(material, materialName, fields);
    }

private:
    std::unique_ptr<BriefingMaker> m_maker;
    std::function<void(const QString&)> m_hook;
};

// Automatic generation into the fixture project from the bundled library: category
// 模板工程 holds 模板安装/模板拆除/高支模施工技术交底, 钢筋工程 holds 钢筋加工/…
class TestAutoGeneration : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The variable is set before any window opens, so journals from runs through the window
        // land in the temporary folder m_data; interruptedRunIsOffered hands the same path to its
        // child process.
        useTestEngineProfile();
        // Journals of runs through the project window go to the user's data folder.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }

    // Every case runs on a library file and on a team library on a server.
    void initTestCase_data() { LibraryBackend::addRows(); }

    void init()
    {
        ProjectWindowTest::init();
        // Built for the current data row, on the fixture's library database; m_library points into
        // the backend and is valid only while it lives.
        m_backend = std::make_unique<LibraryBackend>(LibraryBackend::fetch(),
                                                     m_fixture->folder.paths().libraryDatabase());
        m_library = &m_backend->connection();
        m_window = m_fixture->open();
    }

    void cleanup()
    {
        // m_window came from m_fixture and m_library from m_backend, so each raw pointer is
        // cleared before the object it came from is reset.
        m_window = nullptr;
        m_fixture.reset();
        m_library = nullptr;
        m_backend.reset();
        ProjectWindowTest::cleanup();
    }

    void openingClearsTicks()
    {
        // Ticking every material first makes the count of 0 below show that constructing the
        // dialog clears the ticks.
        m_library->execute({QStringLiteral("UPDATE Material SET IsSel=?"), {true}});
        TFrmAutoJD dialog(target());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底"));
        QCOMPARE(dialog.ComBoxStyles->count(), 2);
        Recordset materials(*m_library);
        materials.open({QStringLiteral("Select * From Material Where IsSel=?"), {true}});
        QCOMPARE(materials.recordCount(), 0);
        // An unknown category id gives "-1", the folder name that the missing-category row of
        // filing expects.
        QCOMPARE(dialog.GetCategoryName(999), QStringLiteral("-1"));
        QCOMPARE(dialog.GetCategoryName(1), QStringLiteral("模板工程"));
        QCOMPARE(dialog.FindFolderId(QStringLiteral("模板工程")), m_fixture->folderId);
        // A name that exists only as a briefing gives 0.
        QCOMPARE(dialog.FindFolderId(QStringLiteral("模板安装交底")), 0); // a briefing, not a folder
    }

    void filing_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("shape");
        // In a shape, names in parentheses are the children of the node before them; %1 adds
        // briefings to 模板工程 and %2 adds folders after 其他.
        const QString base = QStringLiteral("模板工程(模板安装交底 模板拆除交底%1) 其他%2");
        QTest::newRow("ticked category")
            << QStringList{"钢筋工程"} << ""
            << base.arg("", " 钢筋工程(钢筋加工技术交底 钢筋绑扎技术交底 钢筋直螺纹连接技术交底)");
        // Ticked in reverse order; the shape shows them filed in query order.
        QTest::newRow("two of one category")
            << QStringList{"模板拆除技术交底", "模板安装技术交底"} << ""
            << base.arg(" 模板安装技术交底 模板拆除技术交底", ""); // in query order
        QTest::newRow("new category folder") << QStringList{"钢筋加工技术交底", "钢筋绑扎技术交底"} << ""
                                             << base.arg("", " 钢筋工程(钢筋加工技术交底 钢筋绑扎技术交底)");
        // An existing 钢筋工程 folder below 模板工程 is found and used; no new top-level folder is made.
        QTest::newRow("folder deep in the tree")
            << QStringList{"钢筋加工技术交底"} << "deep"
            << QStringLiteral("模板工程(模板安装交底 模板拆除交底 钢筋工程(钢筋加工技术交底)) 其他");
        // Pid 999 names no category, so the briefing goes to a new folder named "-1".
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
            // Tid 0 makes the new row a folder; ReloadIndex lets the window's tree show it before
            // the dialog searches for it.
            project.execute({QStringLiteral("INSERT INTO JdIndex (Pid, Name, Tid) VALUES (?, ?, 0)"),
                             {m_fixture->folderId, QStringLiteral("钢筋工程")}});
            m_window->ReloadIndex();
        } else if (prepare == QLatin1String("orphan")) {
            m_backend->update(QStringLiteral("Material"), QStringLiteral("Pid=999"), QStringLiteral("Name=?"),
                              {QStringLiteral("钢筋加工技术交底")});
        }
        TFrmAutoJD dialog(target());
        tickMaterials(dialog, ticked);
        dialog.BtnOKClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ProjectFixture::shape(m_window), shape);
        // Generation leaves no document shown in the frame.
        QVERIFY(m_window->documentPane().frame().DocumentPath().isEmpty());
        // The title ends with the progress, 100% once the run is done.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底  已完成:100%"));
    }

    void generatedBriefingIsComplete()
    {
        TFrmAutoJD dialog(target());
        // Index 1 selects the second style.
        dialog.ComBoxStyles->setCurrentIndex(1); // 安全技术交底记录
        tickMaterials(dialog, {QStringLiteral("模板安装技术交底")});
        dialog.BtnOKClick();
        const QString text = DocxReader::text(m_fixture->document(newestId()));
        QVERIFY(text.contains(QStringLiteral("安全技术交底记录")));
        // The material text must lie between the style's two headings, inside the style's content;
        // the project name appearing once shows its field is filled exactly once.
        QVERIFY(text.indexOf(QStringLiteral("立杆底部设垫板")) >
                text.indexOf(QStringLiteral("安全技术交底内容")));
        QVERIFY(text.indexOf(QStringLiteral("立杆底部设垫板")) <
                text.indexOf(QStringLiteral("针对性补充交底")));
        QCOMPARE(text.count(QStringLiteral("滨江花园")), 1);
    }

    // Skipped materials are listed by name and reason, one per line, whatever the name holds.
    void skippedMaterialsAreListed()
    {
        // Both materials get bytes that are not a document; the second is also renamed to a name
        // with a line break, to check the listing.
        m_backend->update(QStringLiteral("Material"), QStringLiteral("OLE=?"), QStringLiteral("Name=?"),
                          {QByteArray("garbage"), QStringLiteral("模板安装技术交底")});
        m_backend->update(QStringLiteral("Material"), QStringLiteral("OLE=?, Name=?"),
                          QStringLiteral("Name=?"),
                          {QByteArray("more garbage"), QStringLiteral("模板拆除\n技术交底"),
                           QStringLiteral("模板拆除技术交底")});
        TFrmAutoJD dialog(target());
        tickMaterials(dialog, {QStringLiteral("模板工程")});
        dialog.BtnOKClick();
        // Both broken materials are skipped while 高支模施工技术交底 is still made, which is why one
        // briefing is reported.
        QCOMPARE(dialog.skipped().size(), 2);
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 高支模施工技术交底) 其他"));
        // The line break in the name is shown as ↵, so each skipped material stays on one line.
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|已生成 1 份交底。\n\n以下 2 份素材没有生成交底：\n"
                                            "“模板安装技术交底”：无法读取\n“模板拆除↵技术交底”：无法读取")});
    }

    void summaryText_data()
    {
        QTest::addColumn<int>("made");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("notMade");
        QTest::addColumn<QString>("text");
        QTest::newRow("all made") << 3 << QStringList{} << 0 << QStringLiteral("已生成 3 份交底。");
        // \n, \r\n and a trailing \r each become one ↵, as 丙↵丁↵ shows; U+2028 is treated the same.
        QTest::newRow("line breaks in names")
            << 0 << QStringList{"甲\n乙", "丙\r\n丁\r", "戊\u2028己"} << 0
            << QStringLiteral("已生成 0 份交底。\n\n以下 3 份素材没有生成交底：\n“甲↵乙”：已加密\n"
                              "“丙↵丁↵”：已加密\n“戊↵己”：已加密");
        // A nonzero notMade gives the cancelled line in place of a list.
        QTest::newRow("cancelled") << 1 << QStringList{} << 2
                                   << QStringLiteral(
                                          "已生成 1 份交底。\n生成已取消，其余 2 份素材没有生成。");
    }

    void summaryText()
    {
        QFETCH(int, made);
        QFETCH(QStringList, names);
        QFETCH(int, notMade);
        QFETCH(QString, text);
        QList<GenerationSummary::Skipped> skipped;
        for (const QString& name : names)
            skipped.append({name, SkipReason::encrypted});
        QCOMPARE(GenerationSummary::finished(made, skipped, notMade), text);
        // Every line after the heading is one material.
        if (!names.isEmpty())
            QCOMPARE(text.section(QStringLiteral("：\n"), 1).split(u'\n').size(), names.size());
    }

    void stopHalfWay()
    {
        TFrmAutoJD dialog(target());
        tickMaterials(dialog, {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底")});
        // 取消 once the first briefing is written, its batch still open: the batch is
        // committed, the rest is not made.
        connect(&dialog, &TFrmAutoJD::briefingFiled, &dialog, [&dialog] { dialog.reject(); });
        dialog.BtnOKClick();
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板安装技术交底) 其他"));
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|已生成 1 份交底。\n生成已取消，其余 1 份素材没有生成。")});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A category's tick box ticks and unticks everything below it; the library keeps the ticks.
    void categoryTickTicksSubtree()
    {
        TFrmAutoJD dialog(target());
        QAbstractItemModel* model = dialog.cxTreeMaterial->model();
        const QModelIndex category = find(model, QStringLiteral("钢筋工程"));
        const QModelIndex material = find(model, QStringLiteral("钢筋绑扎技术交底"));
        // setData on the category ticks it and its three materials, so the list read back also
        // holds the category's own name.
        QVERIFY(model->setData(category, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(tickedInLibrary(dialog),
                 (QStringList{"钢筋工程", "钢筋加工技术交底", "钢筋绑扎技术交底", "钢筋直螺纹连接技术交底"}));
        QCOMPARE(category.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(model->setData(material, Qt::Unchecked, Qt::CheckStateRole));
        // With one child unticked the category becomes partly ticked; tickedMaterials counts only
        // materials, so 2.
        QCOMPARE(category.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        QCOMPARE(dialog.tickedMaterials().size(), 2);
        // A click on the partly ticked box ticks all again, as a person makes it.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A click on the partly ticked box goes to Checked, not to Unchecked; the second click
        // then unticks everything.
        clickTickBox(dialog, category);
        QCOMPARE(category.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(dialog.tickedMaterials().size(), 3);
        clickTickBox(dialog, category);
        QCOMPARE(tickedInLibrary(dialog), QStringList{});
    }

    // 生成 with no ticked material says so and keeps the dialog open.
    void nothingTicked_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("nothing") << QStringList{};
        // A category with no materials: ticking it selects nothing.
        QTest::newRow("empty category") << QStringList{"空分类"};
    }

    void nothingTicked()
    {
        QFETCH(QStringList, ticked);
        // A top-level Material row with Pid 0 and nothing below it; it is added for every data
        // row, but only the second ticks it.
        m_library->execute({QStringLiteral("INSERT INTO Material (Pid, Name, Tid) VALUES (0, ?, 0)"),
                            {QStringLiteral("空分类")}});
        const QString before = ProjectFixture::shape(m_window);
        TFrmAutoJD dialog(target());
        dialog.show();
        tickMaterials(dialog, ticked);
        dialog.BtnOKClick();
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|没有选中任何素材。请勾选要生成交底的素材"
                                            "（勾选分类即选中其中所有素材），再按“生成”。")});
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.BtnOK->isEnabled());
        QCOMPARE(ProjectFixture::shape(m_window), before);
    }

    // Ticks made while the run goes, by a click or by the model, change nothing of it.
    void tickingDuringRunChangesNothing()
    {
        // Set after construction: the hook captures it by reference and runs only during
        // BtnOKClick, when it is valid.
        TFrmAutoJD* dialog = nullptr;
        QStringList made;
        int hooks = 0;
        TFrmAutoJD generation(target([&](const QString& name) {
            made << name;
            // Only the first material's hook runs the checks; made still records every name.
            if (hooks++ > 0)
                return;
            QVERIFY(!dialog->cxTreeMaterial->isEnabled());
            QVERIFY(!dialog->ComBoxStyles->isEnabled());
            QVERIFY(!dialog->BtnOK->isEnabled());
            QVERIFY(dialog->BtnCancel->isEnabled());
            QAbstractItemModel* model = dialog->cxTreeMaterial->model();
            const QModelIndex other = find(model, QStringLiteral("高支模施工技术交底"));
            clickTickBox(*dialog, other);
            // The click on the disabled tree changes nothing.
            QCOMPARE(other.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked)); // the tree is off
            // Even ticks that reach the model move nothing the run walks.
            QVERIFY(model->setData(other, Qt::Checked, Qt::CheckStateRole));
            QVERIFY(model->setData(find(model, QStringLiteral("模板拆除技术交底")), Qt::Unchecked,
                                   Qt::CheckStateRole));
            QVERIFY(model->setData(find(model, QStringLiteral("钢筋工程")), Qt::Checked, Qt::CheckStateRole));
            dialog->BtnOKClick(); // a second press is refused while running
        }));
        dialog = &generation;
        generation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&generation));
        tickMaterials(generation, {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底")});
        // The click that the run's disabled tree refuses works on the idle tree.
        const QModelIndex other =
            find(generation.cxTreeMaterial->model(), QStringLiteral("高支模施工技术交底"));
        // The same click on the enabled tree does tick, so the refusal above comes from the run,
        // not from a missed tick box.
        clickTickBox(generation, other);
        QCOMPARE(other.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        clickTickBox(generation, other);
        QCOMPARE(other.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        generation.BtnOKClick();
        QCOMPARE(made, (QStringList{"模板安装技术交底", "模板拆除技术交底"}));
        QCOMPARE(
            ProjectFixture::shape(m_window),
            QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板安装技术交底 模板拆除技术交底) 其他"));
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|已生成 2 份交底。")});
    }

    // A style that cannot be used: one message naming it, nothing generated, the dialog stays.
    void styleFailure()
    {
        // The style 施工技术交底记录 gets bytes that are not a document.
        m_backend->update(QStringLiteral("Template"), QStringLiteral("OLE=?"), QStringLiteral("Name=?"),
                          {QByteArray("not a document"), QStringLiteral("施工技术交底记录")});
        const QString before = ProjectFixture::shape(m_window);
        TFrmAutoJD dialog(target());
        dialog.show();
        tickMaterials(dialog, {QStringLiteral("模板工程")});
        dialog.BtnOKClick();
        QCOMPARE(m_prompter->messages().size(), 1);
        QVERIFY(m_prompter->messages().first().contains(QStringLiteral("“施工技术交底记录”")));
        // The message names the style, not the skip reason given to a material that cannot be
        // read.
        QVERIFY(!m_prompter->messages().first().contains(SkipReason::unreadable));
        QCOMPARE(ProjectFixture::shape(m_window), before);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.cxTreeMaterial->isEnabled() && dialog.BtnOK->isEnabled());
        // A style failure leaves no journal behind.
        QVERIFY(QDir(m_journals.path()).entryList(QDir::Files).isEmpty());
    }

    // The project file refuses a briefing mid-run: the run stops, the index shows what was
    // stored, the message counts it.
    void storeFailureStopsTheRun()
    {
        Connection project(m_fixture->project);
        // The trigger aborts a briefing insert (Tid 1) once three briefings exist. With the
        // fixture's two briefings, the first new one is stored and the second insert raises the
        // error.
        project.execute({QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON JdIndex WHEN NEW.Tid=1 AND "
                                        "(SELECT count(*) FROM JdIndex WHERE Tid=1) >= 3 "
                                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"),
                         {}});
        QStringList made;
        TFrmAutoJD dialog(target([&](const QString& name) { made << name; }));
        tickMaterials(dialog, {QStringLiteral("模板工程")});
        dialog.BtnOKClick();
        // The run stops at the failed store, so the third material's make is never called.
        QCOMPARE(made, (QStringList{"模板安装技术交底", "模板拆除技术交底"})); // the third is not tried
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底 模板安装技术交底) 其他"));
        QCOMPARE(m_prompter->messages().size(), 1);
        const QString message = m_prompter->messages().first();
        QVERIFY2(message.startsWith(QStringLiteral("提示|保存交底“模板拆除技术交底”时出错，生成已停止。"
                                                   "此前已生成 1 份交底。")),
                 qPrintable(message));
        // The database's own words are the details, not the message.
        QVERIFY(!message.contains(QStringLiteral("database or disk is full")));
        // The database's text reaches only the details of the last prompter call.
        QVERIFY(m_prompter->calls().constLast().detail.contains(QStringLiteral("database or disk is full")));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_window->documentPane().frame().DocumentPath().isEmpty());
        QVERIFY(QDir(m_journals.path()).entryList(QDir::Files).isEmpty());
    }

    // Through the project window: the end message, the new folder opened and the first new
    // briefing focused, not shown.
    void endOfRunInProjectWindow()
    {
        // Collapsed first, so any expanded node afterwards was opened by the run.
        m_window->indexTree()->collapseAll();
        // dxBarAutoJDClick blocks in the modal dialog; a zero timer runs once that dialog's loop
        // is going, ticks and presses the real button.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<TFrmAutoJD*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            tickMaterials(*dialog, {QStringLiteral("钢筋工程")});
            QTest::mouseClick(dialog->BtnOK, Qt::LeftButton);
        });
        m_window->dxBarAutoJDClick();
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|已生成 3 份交底。")});
        QTreeView* index = m_window->indexTree();
        const QModelIndex focused = index->currentIndex();
        QCOMPARE(focused.data().toString(), QStringLiteral("钢筋加工技术交底"));
        QCOMPARE(focused.parent().data().toString(), QStringLiteral("钢筋工程"));
        QVERIFY(index->isExpanded(focused.parent()));
        // Only the new folder is expanded; the fixture's folder stays collapsed.
        QVERIFY(!index->isExpanded(ProjectFixture::node(m_window, m_fixture->folderId)));
        QVERIFY(!m_window->shownDocument().record());
        QVERIFY(m_window->documentPane().frame().DocumentPath().isEmpty());
        QVERIFY(!m_window->documentPane().isDocumentShown());
        // A click shows it.
        const auto* model = qobject_cast<RecordTreeModel*>(index->model());
        // Clicking the focused node by its ID is what shows it.
        ProjectFixture::click(m_window, model->cellText(focused, QStringLiteral("ID")).toLongLong());
        QVERIFY(m_window->shownDocument().record());
        QCOMPARE(m_window->shownDocument().record()->name, QStringLiteral("钢筋加工技术交底"));
    }

    // 取消 before any run leaves the briefing that was on screen shown, with its edits.
    void cancelKeepsTheShownBriefing()
    {
        // A briefing is shown first, so the case can check it survives 取消.
        ProjectFixture::click(m_window, m_fixture->first);
        QVERIFY(m_window->shownDocument().record());
        const QString shown = m_window->documentPane().frame().DocumentPath();
        QVERIFY(!shown.isEmpty());
        // Presses 取消 before any run; no message may follow.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<TFrmAutoJD*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(dialog->BtnCancel);
            QTest::mouseClick(dialog->BtnCancel, Qt::LeftButton);
        });
        m_window->dxBarAutoJDClick();
        QVERIFY(m_prompter->messages().isEmpty());
        QCOMPARE(m_window->documentPane().frame().DocumentPath(), shown);
        QVERIFY(m_window->shownDocument().record());
        QCOMPARE(m_window->shownDocument().record()->id, m_fixture->first);
    }

    // The library's server stops in the middle of a run: one box says the reading failed
    // and how many briefings were stored; the server's words are its details.
    void serverLostDuringRun()
    {
        // Only a server backend can be stopped.
        if (m_backend->kind() != LibraryBackend::Kind::Server)
            QSKIP("a library file cannot go away like a server");
        // Materials are read a batch ahead: enough of them that a batch is still to be read
        // when the server goes (two batches of 16 are read at the start).
        for (int copy = 1; copy <= 30; ++copy)
            m_library->execute(
                {QStringLiteral("INSERT INTO Material (Pid, Name, Tid, OLE) SELECT Pid, Name || ?, "
                                "Tid, OLE FROM Material WHERE Name = ?"),
                 {QStringLiteral("（%1）").arg(copy), QStringLiteral("模板安装技术交底")}});
        PostgresServer& server = LibraryBackend::server();
        TFrmAutoJD dialog(target());
        tickMaterials(dialog, {QStringLiteral("模板工程")});
        bool stopped = false;
        // Stops the server once, at the first filed briefing; stopped records whether the stop
        // succeeded.
        connect(&dialog, &TFrmAutoJD::briefingFiled, &dialog, [&] {
            if (!stopped)
                stopped = server.stop();
        });
        dialog.BtnOKClick();
        QVERIFY2(stopped, qPrintable(m_prompter->messages().join(u'\n')));
        // Started again before the comparisons, so later cases on this backend find the server
        // running even if a comparison fails.
        QVERIFY(server.start());
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral(
                     "提示|读取素材库时与服务器的连接已断开，生成已停止；已生成的 32 份交底已保存。"
                     "请检查网络和服务器后，再生成其余的交底。")});
        QVERIFY(!m_prompter->calls().constLast().detail.isEmpty());
        // The 32 materials read before the stop are all made and stored.
        QCOMPARE(dialog.made().size(), 32);
    }

    // A briefing whose document cannot be opened is named in the message, not its temporary file.
    void damagedBriefingIsNamed()
    {
        Connection project(m_fixture->project);
        // 12 bytes that are not a complete package replace the second briefing's document.
        project.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"),
                         {QByteArray("PK\x03\x04 cut off", 12), m_fixture->second}});
        ProjectFixture::click(m_window, m_fixture->second);
        QCOMPARE(m_prompter->messages().size(), 1);
        const QString message = m_prompter->messages().first();
        QVERIFY2(message.contains(QStringLiteral("无法打开文档“模板拆除交底”")), qPrintable(message));
        // The message must not show a temporary file path.
        QVERIFY2(!message.contains(QStringLiteral("Temp")), qPrintable(message));
    }

    // A journal that cannot be written (a file where its folder goes) does not stop a run.
    void runWithoutJournal()
    {
        // A plain file named "file" in the journals folder; pointing journalFolder at it means no
        // folder can be created there.
        QFile blocker(m_journals.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // Later cases look for journals in the same folder.
        const auto removeBlocker = qScopeGuard([&blocker] { blocker.remove(); });
        GenerationTarget unjournalled = target();
        unjournalled.journalFolder = blocker.fileName();
        TFrmAutoJD dialog(unjournalled);
        tickMaterials(dialog, {QStringLiteral("模板安装技术交底")});
        dialog.BtnOKClick();
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|已生成 1 份交底。")});
        QCOMPARE(dialog.made().size(), 1);
    }

    // A run killed after a committed batch or inside an open one: the next opening counts
    // what the project holds and ticks the rest again (是); the resumed run makes every
    // material's briefing exactly once.
    void interruptedRunIsOffered_data()
    {
        // killAt is the child's output line at which it is killed; ageFirstBatch makes the test
        // sleep after "filed 1".
        QTest::addColumn<QByteArray>("killAt");
        QTest::addColumn<bool>("ageFirstBatch");
        QTest::addColumn<int>("storedAtKill"); // -1: 0 or 1, as the machine's pace has it
        // Held at "filed 1" beyond a batch's age, the first briefing is committed alone.
        QTest::newRow("after a commit") << QByteArray("stored 1") << true << 1;
        // Killed at "filed 2": the second briefing sits in an open transaction, and whether the
        // first was committed depends on timing.
        QTest::newRow("inside a transaction") << QByteArray("filed 2") << false << -1;
    }

    void interruptedRunIsOffered()
    {
        QFETCH(QByteArray, killAt);
        QFETCH(bool, ageFirstBatch);
        QFETCH(int, storedAtKill);
        const QStringList names = {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底"),
                                   QStringLiteral("高支模施工技术交底")};
        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child uses the same data folder, so its journal is found by the dialogs below.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        driver.setProcessEnvironment(environment);
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Arguments: the fixture's folder, the project, the style name, then the material names.
        driver.start(QStringLiteral(GENERATE_BRIEFINGS),
                     QStringList{m_fixture->folder.paths().folder(), m_fixture->project,
                                 QStringLiteral("安全技术交底记录")} +
                         names);
        // Each step waits for a line; steps before the one wanted are let through.
        QByteArray output;
        qsizetype seen = 0;
        // Reads until the kill line appears or 60 seconds pass with no output.
        while (!output.contains(killAt + '\n') && driver.waitForReadyRead(60000)) {
            output += driver.readAllStandardOutput();
            // Handles each complete line once; seen marks the start of the next unread line.
            for (qsizetype end = output.indexOf('\n', seen); end >= 0; end = output.indexOf('\n', seen)) {
                const QByteArray line = output.mid(seen, end - seen);
                seen = end + 1;
                if (line == "filed 1" && ageFirstBatch)
                    QThread::msleep(StoreBatch::maxMilliseconds + 50);
                // Every filed or stored line except the kill line is answered with a newline,
                // which lets the child go on; the kill line gets no answer, so the child is
                // waiting there when killed.
                if (line != killAt && (line.startsWith("filed ") || line.startsWith("stored ")))
                    driver.write("\n");
            }
        }
        QVERIFY2(output.contains(killAt + '\n'), output.constData());
        driver.kill();
        QVERIFY(driver.waitForFinished());
        // The child's first line carries the journal folder after its first 9 bytes.
        const QString journals = QString::fromUtf8(output.mid(9, output.indexOf('\n') - 9));
        // The kill leaves exactly one journal.
        QCOMPARE(QDir(journals).entryList(QDir::Files).size(), 1);

        const QStringList stored = generatedBriefings(names);
        if (storedAtKill >= 0)
            QCOMPARE(stored.size(), storedAtKill);
        else
            QVERIFY2(stored.size() <= 1, qPrintable(stored.join(u' ')));
        QStringList rest;
        for (const QString& name : names) {
            // No briefing may be stored twice.
            QVERIFY2(stored.count(name) <= 1, qPrintable(name));
            if (!stored.contains(name))
                rest << name;
        }
        GenerationTarget resumed = target();
        resumed.journalFolder = journals;
        // The resume question is asked while the dialog is constructed, so the answer 是 must be
        // queued before it.
        m_prompter->queueQuestion(true);
        {
            TFrmAutoJD dialog(resumed);
            QCOMPARE(m_prompter->messages(),
                     QStringList{QStringLiteral("提示|上次自动生成交底没有完成：已生成 %1 份交底，还有 %2 "
                                                "份素材没有生成。\n\n是否重新选中没有生成的素材？\n"
                                                "选“是”选中这些素材，选“否”不再提示这次生成。")
                                     .arg(stored.size())
                                     .arg(rest.size())});
            QStringList ticked;
            for (const TFrmAutoJD::Material& material : dialog.tickedMaterials())
                ticked << material.name;
            // The ticked materials are exactly the rest, in the order of names.
            QCOMPARE(ticked, rest);
            QCOMPARE(dialog.ComBoxStyles->currentText(), QStringLiteral("安全技术交底记录"));
        }
        // Closed without a run: offered again; the resumed run completes the set.
        m_prompter->clear();
        // The first dialog closed without a run, so the journal is still there and the question
        // comes again.
        m_prompter->queueQuestion(true);
        TFrmAutoJD dialog(resumed);
        dialog.BtnOKClick();
        // Two messages: the question and the end of the run.
        QCOMPARE(m_prompter->messages().size(), 2);
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|已生成 %1 份交底。").arg(rest.size()));
        QStringList all = generatedBriefings(names);
        all.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(all, expected);
        // A completed run removes its journal.
        QVERIFY(QDir(journals).entryList(QDir::Files).isEmpty());
    }

    // A kill between a batch's commit and its "done" marks: the journal names the records
    // written, and the opening looks them up in the project. A record of that ID under
    // another name was made later and does not count. 否 forgets the run.
    void unconfirmedBatchIsLookedUp()
    {
        // The journal keys runs by the project's canonical path.
        const QString key = QFileInfo(m_fixture->project).canonicalFilePath();
        const QStringList names = {QStringLiteral("模板安装技术交底"), QStringLiteral("模板拆除技术交底"),
                                   QStringLiteral("高支模施工技术交底")};
        QList<qint64> materials;
        for (const QString& name : names)
            materials << materialId(name);
        qint64 styleId = 0;
        {
            Recordset styles(*m_library);
            styles.open(Statements::templateStyles());
            // The first style's ID, which the journal records for the run.
            styleId = styles.valueAt(0, QStringLiteral("ID")).toLongLong();
        }
        qint64 committed = 0;
        {
            Connection project(m_fixture->project);
            Recordset index(project);
            index.open(Statements::indexAll());
            // One real briefing named after the first material; its ID is committed.
            committed =
                DocumentRecords::appendBriefing(index, names[0], m_fixture->folderId, QByteArray("x"));
        }
        QTemporaryDir journals;
        GenerationTarget resumed = target();
        resumed.journalFolder = journals.path();
        const GenerationJournal journal(journals.path());
        journal.begin(key, styleId, materials);
        // Three stored pairs: the first points at the real record, the second at an ID with no
        // record, the third at the fixture's second briefing, which has another name. Only the
        // first counts, so 1 made and 2 remaining.
        journal.markStored(
            key,
            {{materials[0], committed}, {materials[1], committed + 1}, {materials[2], m_fixture->second}});
        // The run's process is gone.
        QCOMPARE(QDir(journals.path()).entryList(QDir::Files).size(), 1);
        const QString file = journals.filePath(QDir(journals.path()).entryList(QDir::Files).first());
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QByteArray content = text.readAll();
        text.close();
        // The process fields are replaced by 0, so the journal no longer matches this live test
        // process.
        content.replace("pid=" + QByteArray::number(QCoreApplication::applicationPid()), "pid=0");
        content.replace("process=" + ProcessIdentity::current().toString().toUtf8(), "process=0");
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(content);
        text.close();

        m_prompter->queueQuestion(true);
        {
            TFrmAutoJD dialog(resumed);
            QCOMPARE(m_prompter->messages().size(), 1);
            QVERIFY2(m_prompter->messages().first().contains(
                         QStringLiteral("已生成 1 份交底，还有 2 份素材没有生成。")),
                     qPrintable(m_prompter->messages().first()));
            QStringList ticked;
            for (const TFrmAutoJD::Material& material : dialog.tickedMaterials())
                ticked << material.name;
            // The two materials not confirmed are ticked again, in order.
            QCOMPARE(ticked, names.mid(1));
        }
        m_prompter->clear();
        // 否 is answered: the run is forgotten and its journal removed, with the question as the
        // only message.
        m_prompter->queueQuestion(false);
        {
            TFrmAutoJD dialog(resumed);
        }
        QCOMPARE(m_prompter->messages().size(), 1);
        QVERIFY(QDir(journals.path()).entryList(QDir::Files).isEmpty());
    }

    void emptyLibrary()
    {
        // With no materials and no styles, the message comes while constructing the dialog.
        m_library->execute({QStringLiteral("DELETE FROM Material"), {}});
        m_library->execute({QStringLiteral("DELETE FROM Template"), {}});
        TFrmAutoJD dialog(target());
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|没有找到\"交底样式\"无法新建。")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.BtnOKClick(); // refused without a style: the dialog stays open
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|没有可用的交底样式，无法生成交底。"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("自动生成交底"));
        QVERIFY(dialog.isVisible());
        // The dialog was never accepted, so its result stays 0.
        QCOMPARE(dialog.result(), 0);
    }

    // The filter box keeps the materials whose name or document text holds every word,
    // and the categories that hold them.
    void filterBox_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a word only inside one material's text")
            << QStringLiteral("串筒") << QStringList{"混凝土工程", "混凝土浇筑技术交底"};
        // Leading, trailing and doubled spaces are ignored, and each word must match.
        QTest::newRow("Latin in another case, several words")
            << QStringLiteral(" u形  工字钢 ") << QStringList{"脚手架工程", "悬挑脚手架技术交底"};
        QTest::newRow("names and texts")
            << QStringLiteral("拆除") << QStringList{"模板工程",           "模板拆除技术交底",
                                                     "混凝土工程",         "大体积混凝土施工技术交底",
                                                     "脚手架工程",         "落地式钢管脚手架搭设技术交底",
                                                     "悬挑脚手架技术交底", "脚手架拆除技术交底",
                                                     "砌体工程",           "填充墙砌体技术交底"};
        QTest::newRow("a name and a text")
            << QStringLiteral("脚手架 工字钢") << QStringList{"脚手架工程", "悬挑脚手架技术交底"};
        // A category's name alone matches no material, so nothing is shown.
        QTest::newRow("a category's name alone") << QStringLiteral("砌体工程") << QStringList{};
        QTest::newRow("nowhere") << QStringLiteral("乌龟") << QStringList{};
    }

    void filterBox()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        TFrmAutoJD dialog(target());
        const QStringList all = shownNodes(dialog);
        // The bundled library shows 20 nodes when unfiltered.
        QCOMPARE(all.size(), 20);
        // Material texts are read only once the box is used.
        QVERIFY(!dialog.materialTextsRead()); // nothing read until the box is used
        // The spy is created before setText, so a quick signal is not missed.
        QSignalSpy ready(&dialog, &TFrmAutoJD::materialTextsReady);
        dialog.EdtMaterialFilter->setText(query);
        QVERIFY(ready.wait(10000));
        QCOMPARE(shownNodes(dialog), shown);
        for (const QString& name : shown)
            QVERIFY(isShown(dialog, find(dialog.cxTreeMaterial->model(), name)));
        dialog.EdtMaterialFilter->clear();
        // Clearing the box restores every node.
        QCOMPARE(shownNodes(dialog), all);
    }

    // Ticks made before and while filtering are kept, and 生成 makes exactly the ticked
    // materials.
    void filterKeepsTicks()
    {
        TFrmAutoJD dialog(target());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QAbstractItemModel* model = dialog.cxTreeMaterial->model();
        tickMaterials(dialog, {QStringLiteral("钢筋绑扎技术交底")});
        // Chinese comes from an input method: a commit into the box.
        dialog.EdtMaterialFilter->setFocus();
        // A commit string sent as an input method event, as a person's input arrives; QTRY_VERIFY
        // waits because the texts are read asynchronously.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("串筒"));
        QApplication::sendEvent(dialog.EdtMaterialFilter, &commit);
        QTRY_VERIFY(dialog.materialTextsRead());
        QCOMPARE(shownNodes(dialog), (QStringList{"混凝土工程", "混凝土浇筑技术交底"}));
        clickTickBox(dialog, find(model, QStringLiteral("混凝土浇筑技术交底")));
        // Texts are already read, so the second filter takes effect at once.
        dialog.EdtMaterialFilter->setText(QStringLiteral("滚轧"));
        QCOMPARE(shownNodes(dialog), (QStringList{"钢筋工程", "钢筋直螺纹连接技术交底"}));
        dialog.EdtMaterialFilter->clear();
        // The tick made before the first filter and the one made under it both survive.
        QCOMPARE(tickedInLibrary(dialog), (QStringList{"钢筋绑扎技术交底", "混凝土浇筑技术交底"}));
        QTest::mouseClick(dialog.BtnOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底) 其他 钢筋工程(钢筋绑扎技术交底) "
                                "混凝土工程(混凝土浇筑技术交底)"));
    }

    // A category ticked while the filter hides some of its materials ticks the shown
    // ones only: nothing unseen is generated.
    void categoryTickFollowsTheFilter()
    {
        TFrmAutoJD dialog(target());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QAbstractItemModel* model = dialog.cxTreeMaterial->model();
        dialog.EdtMaterialFilter->setText(QStringLiteral("滚轧"));
        QTRY_VERIFY(dialog.materialTextsRead());
        QCOMPARE(shownNodes(dialog), (QStringList{"钢筋工程", "钢筋直螺纹连接技术交底"}));
        // The category is ticked while only 钢筋直螺纹连接技术交底 is shown below it; after clearing, only
        // that material is ticked.
        QVERIFY(model->setData(find(model, QStringLiteral("钢筋工程")), Qt::Checked, Qt::CheckStateRole));
        dialog.EdtMaterialFilter->clear();
        QStringList ticked;
        for (const TFrmAutoJD::Material& material : dialog.tickedMaterials())
            ticked << material.name;
        QCOMPARE(ticked, QStringList{"钢筋直螺纹连接技术交底"});
    }

private:
    // The names of the nodes a person sees in the material tree (folded ones count).
    static QStringList shownNodes(TFrmAutoJD& dialog)
    {
        QStringList names;
        QAbstractItemModel* model = dialog.cxTreeMaterial->model();
        // Depth-first in model row order; a hidden row is skipped with its whole subtree, while
        // rows under a collapsed parent still count.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (dialog.cxTreeMaterial->isRowHidden(row, parent))
                    continue;
                names << model->index(row, 0, parent).data().toString();
                walk(model->index(row, 0, parent));
            }
        };
        walk({});
        return names;
    }

    // Shown and not folded away: the view gives it a place.
    static bool isShown(TFrmAutoJD& dialog, const QModelIndex& node)
    {
        // visualRect is invalid for a hidden node or one under a collapsed parent.
        return dialog.cxTreeMaterial->visualRect(node).isValid();
    }

    GenerationTarget target(std::function<void(const QString&)> hook = {})
    {
        BriefingFields fields;
        // The project's fields are copied in the order forEach gives them.
        m_window->projectFields().forEach([&fields](const QString& name, const QString& value) {
            fields.append({name, value});
        });
        return {m_window->libraryPanel().connection(),
                m_window->project().connection(),
                fields,
                [hook]() -> std::unique_ptr<BriefingMaker> {
                    // A new HookedMaker around a new WorkerBriefingMaker for each call, each with
                    // a copy of hook; an empty hook is never called.
                    return std::make_unique<HookedMaker>(std::make_unique<WorkerBriefingMaker>(), hook);
                },
                [this] { m_window->ReloadIndex(); },
                {},
                m_journals.path()};
    }

    static QModelIndex find(QAbstractItemModel* model, const QString& name, const QModelIndex& parent = {})
    {
        // Pre-order search by display text in column 0; returns the first match, or an invalid
        // index when none matches.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex node = model->index(row, 0, parent);
            if (node.data().toString() == name)
                return node;
            if (const QModelIndex below = find(model, name, node); below.isValid())
                return below;
        }
        return {};
    }

    // A left click on the node's tick box.
    static void clickTickBox(TFrmAutoJD& dialog, const QModelIndex& node)
    {
        QTreeView* tree = dialog.cxTreeMaterial;
        // Scrolled into view first, so visualRect gives the row's place in the viewport.
        tree->scrollTo(node);
        const QRect row = tree->visualRect(node);
        QStyleOptionButton box;
        const QRect indicator = tree->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, tree);
        // The click lands a small offset from the row's left edge plus half the indicator's width,
        // at the row's vertical centre.
        const QPoint at(row.left() + 3 + indicator.width() / 2, row.center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    }

    // The ticked records: a library file keeps them; on a server they stay in the
    // dialog, each person's own.
    QStringList tickedInLibrary(const TFrmAutoJD& dialog) const
    {
        QStringList names;
        // A library file stores ticks in IsSel, read back in query order.
        if (m_backend->kind() == LibraryBackend::Kind::File) {
            Recordset materials(*m_library);
            materials.open({QStringLiteral("Select * From Material Where IsSel=?"), {true}});
            for (int row = 0; row < materials.recordCount(); ++row)
                names << materials.valueAt(row, QStringLiteral("Name")).toString();
            return names;
        }
        auto* model = qobject_cast<RecordTreeModel*>(dialog.cxTreeMaterial->model());
        QMap<qint64, QString> byId;
        // On a server the ticks are read from the model, keyed by ID, so the names come out in ID
        // order and categories are included.
        for (const QModelIndex& node : model->nodes()) {
            if (node.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                byId.insert(model->cellText(node, QStringLiteral("ID")).toLongLong(), node.data().toString());
        }
        return byId.values();
    }

    // The briefings in the project named as one of the materials, one entry each.
    QStringList generatedBriefings(const QStringList& materials) const
    {
        Connection project(m_fixture->project);
        Recordset index(project);
        index.open(Statements::indexAll());
        QStringList found;
        for (int row = 0; row < index.recordCount(); ++row) {
            const QString name = index.valueAt(row, QStringLiteral("Name")).toString();
            // Tid 1 marks briefings; duplicates are kept so callers can detect a briefing stored
            // twice.
            if (index.valueAt(row, QStringLiteral("Tid")).toInt() == 1 && materials.contains(name))
                found << name;
        }
        return found;
    }

    // The first material with that name, or 0 when none has it.
    qint64 materialId(const QString& name) const
    {
        Recordset materials(*m_library);
        materials.open(Statements::materialAll());
        for (int row = 0; row < materials.recordCount(); ++row) {
            if (materials.valueAt(row, QStringLiteral("Name")).toString() == name)
                return materials.valueAt(row, QStringLiteral("ID")).toLongLong();
        }
        return 0;
    }

    qint64 newestId() const
    {
        Connection project(m_fixture->project);
        Recordset index(project);
        index.open(Statements::indexAll());
        // The ID of the last row indexAll returns.
        return index.valueAt(index.recordCount() - 1, QStringLiteral("ID")).toLongLong();
    }

    std::unique_ptr<LibraryBackend> m_backend;
    Connection* m_library = nullptr;
    TFrmChild* m_window = nullptr;
    // Journal folder handed to target(); cases check that it is empty or holds one journal.
    QTemporaryDir m_journals;
    // Temporary folder set as XDG_DATA_HOME for the whole test run.
    QTemporaryDir m_data;
};

QTEST_MAIN(TestAutoGeneration)
#include "tst_autogeneration.moc"
