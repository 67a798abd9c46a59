/*
 * Drives the library side of a project window through its menu actions and checks how materials
 * and styles are shown, renamed, deleted, imported and edited. Each case runs once per row
 * LibraryBackend::addRows adds. init builds the fixture project, the backend's library connection
 * and the open window, and cleanup clears them in reverse. Answers to questions, names and file
 * choices are queued on m_prompter before an action is triggered, and editWith reaches the modal
 * editing window with a polling timer set up beforehand. Results are read straight from the
 * library through m_library; the other* helpers change records behind the window for the
 * server-only cases.
 */
#include "common/AppError.h"
#include "data/Connection.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/EditDoc.h"
#include "library/LibraryPanel.h"
#include "library/LibraryTreeCommands.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryBackend.h"
#include "support/PostgresServer.h"
#include "support/ProjectWindowTest.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// The material and style trees of a project window: showing, rename, delete, import.
class TestLibraryTrees : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }
    // Every case runs on a library file and on a team library on a server.
    void initTestCase_data() { LibraryBackend::addRows(); }

    // The base init comes first because it creates m_fixture. The backend is built for the current
    // data row on the fixture's library database, and the window is opened only after that.
    // m_library points into m_backend and is valid only while m_backend lives.
    void init()
    {
        ProjectWindowTest::init();
        m_backend = std::make_unique<LibraryBackend>(LibraryBackend::fetch(),
                                                     m_fixture->folder.paths().libraryDatabase());
        m_library = &m_backend->connection();
        m_window = m_fixture->open();
    }

    // Pointers are cleared and owners reset in the reverse order of init: the window before its
    // fixture, and m_library before the backend it points into.
    void cleanup()
    {
        m_window = nullptr;
        m_fixture.reset();
        m_library = nullptr;
        m_backend.reset();
        ProjectWindowTest::cleanup();
    }

    void menus()
    {
        // Separators become "|"; the material menu is compared by its shown texts, the style menu
        // by object names.
        QStringList items;
        for (QAction* action :
             m_window->findChild<QMenu*>(QStringLiteral("dxBarPopupMenuMaterial"))->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->text());
        QCOMPARE(items, (QStringList{"新建素材(&A)", "新建分类(&S)", "新建子分类(&C)", "|", "删除 (&D)",
                                     "重命名(&R)", "|", "导入素材(&G)", "编辑素材(&E)", "|",
                                     "导入文件夹(&M)…", "转换旧格式素材(&V)…", "|", "刷新(&F)"}));
        items.clear();
        for (QAction* action : m_window->findChild<QMenu*>(QStringLiteral("dxBarPopupMenuStyles"))->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        QCOMPARE(items,
                 (QStringList{"dxBarStyles_AddStyle", "|", "dxBarStyles_Rename", "dxBarStyles_Delete", "|",
                              "dxBarStyles_Guide", "dxBarStylesEdit", "|", "LibraryRefreshItem"}));
    }

    void showingMaterials()
    {
        // Typing into the first briefing makes it differ from what is stored, so the check below
        // can see that clicking the library stored it.
        ProjectFixture::click(m_window, m_fixture->first);
        ProjectFixture::type(m_window, "Briefing");
        const QByteArray before = m_fixture->document(m_fixture->first);

        clickMaterial(QStringLiteral("模板工程")); // a category: the picture panel
        QVERIFY(!m_window->documentPane().isDocumentShown());
        // The shown briefing was stored when the library took the click.
        QVERIFY(m_fixture->document(m_fixture->first) != before);

        // A material, unlike a category, is shown in the document pane with its own document
        // loaded.
        clickMaterial(QStringLiteral("模板安装技术交底"));
        QVERIFY(m_window->documentPane().isDocumentShown());
        QCOMPARE(m_window->documentPane().frame().DocumentPath(), m_window->shownDocument().file());
        QVERIFY(
            m_window->documentPane().frame().document()->text().contains(QStringLiteral("模板安装技术交底")));

        // The material is read-only here and never reaches the focused briefing.
        QVERIFY(m_window->documentPane().frame().isReadOnly());
        m_window->documentPane().frame().view()->setFocus();
        QTest::keyClicks(m_window->documentPane().frame().view(), "Material");
        QVERIFY(!m_window->documentPane().frame().DocumentModified());
        QVERIFY(!m_window->documentPane().frame().document()->text().contains(QStringLiteral("Material")));
        // Switching to the second briefing and saving, then comparing with the bytes taken before
        // the switch, shows that the keys typed into the material reached no briefing.
        const QByteArray stored = m_fixture->document(m_fixture->first);
        ProjectFixture::click(m_window, m_fixture->second);
        m_window->SaveShownBriefing();
        QCOMPARE(m_fixture->document(m_fixture->first), stored);
    }

    void renameAndDelete()
    {
        clickMaterial(QStringLiteral("模板工程"));
        // Surrounding spaces are trimmed from the stored name, and the all-space name at the next
        // try leaves it unchanged; first() works because 模板工程 comes first in
        // Statements::materialAll order.
        m_prompter->queueName(true, QStringLiteral("  模板与支撑  "));
        m_window->findChild<QAction*>("dxBarMaterialReName")->trigger();
        QCOMPARE(m_prompter->calls().last().text, QStringLiteral("请输入新素材的名称"));
        QCOMPARE(materialNames().first(), QStringLiteral("模板与支撑"));
        m_prompter->queueName(true, QStringLiteral("   "));
        m_window->findChild<QAction*>("dxBarMaterialReName")->trigger();
        QCOMPARE(materialNames().first(), QStringLiteral("模板与支撑"));

        m_window->findChild<QAction*>("dxBarMaterialDel")->trigger(); // a category: nothing, no question
        // 20 is the number of Material records the fixture library starts with, so the category is
        // still among them.
        QCOMPARE(materialNames().size(), 20);

        clickMaterial(QStringLiteral("模板拆除技术交底"));
        // Answering no keeps both the record and the shown document; yes below removes the record
        // and clears the pane.
        m_prompter->queueQuestion(false);
        m_window->findChild<QAction*>("dxBarMaterialDel")->trigger();
        QCOMPARE(m_prompter->messages().last(),
                 QStringLiteral("提示|当前选择的素材：模板拆除技术交底\n\n您真的要删除此素材吗？"));
        QCOMPARE(materialNames().size(), 20);
        QVERIFY(m_window->documentPane().isDocumentShown()); // the material is shown
        m_prompter->queueQuestion(true);
        m_window->findChild<QAction*>("dxBarMaterialDel")->trigger();
        QVERIFY(!materialNames().contains(QStringLiteral("模板拆除技术交底")));
        QVERIFY(!m_window->documentPane().isDocumentShown()); // and goes with it

        // Styles: the folder stays, a style goes.
        m_window->libraryPanel().styleTree()->setCurrentIndex(
            m_window->libraryPanel().styleTree()->model()->index(0, 0));
        // Row 0 at the top of the style tree is the style folder; no answer is queued for this
        // trigger.
        m_window->findChild<QAction*>("dxBarStyles_Delete")->trigger();
        // The first child of that folder is 施工技术交底记录, which the queued yes below deletes.
        m_window->libraryPanel().styleTree()->setCurrentIndex(
            m_window->libraryPanel().styleTree()->model()->index(
                0, 0, m_window->libraryPanel().styleTree()->model()->index(0, 0)));
        m_prompter->queueQuestion(true);
        m_window->findChild<QAction*>("dxBarStyles_Delete")->trigger();
        QCOMPARE(m_prompter->messages().last(),
                 QStringLiteral("提示|当前选择的样式：施工技术交底记录\n\n您真的要删除此样式吗？"));
        Recordset styles(*m_library);
        styles.open(Statements::templateStyles());
        QCOMPARE(styles.recordCount(), 1);
    }

    void import()
    {
        // The new material's document is a copy of the first briefing's bytes, so the stored OLE
        // can be compared with the file byte for byte.
        const QString file = m_fixture->folder.filePath(QStringLiteral("新素材.docx"));
        QVERIFY(writeFile(file, m_fixture->document(m_fixture->first)));
        clickMaterial(QStringLiteral("钢筋工程")); // a category takes a document too
        m_prompter->queueFile(file);
        m_window->findChild<QAction*>("dxBarMaterialGuide")->trigger();
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|导入交底素材成功!"));
        // The file request is the second-to-last call, made before the success message; its filter
        // lists the extensions that can be chosen.
        QCOMPARE(m_prompter->calls()[m_prompter->calls().size() - 2].request.filter,
                 QStringLiteral("OFFICE文件(*.Doc)|*.Doc;*.Docx;*.Jdb"));
        QCOMPARE(materialDocument(QStringLiteral("钢筋工程")), readFile(file));

        // Not a Word document, or one cut short (its first bytes look right): the engine
        // cannot load it, so it is refused by name; the record keeps what it had.
        const QByteArray whole = readFile(file);
        // Each refused file is queued in turn, and comparing with whole after each attempt shows
        // that neither touched the document imported above.
        for (const auto& [name, bytes] :
             {std::pair{QStringLiteral("说明.Doc"), QByteArray("only text")},
              std::pair{QStringLiteral("截断.docx"), whole.left(whole.size() / 2)}}) {
            const QString refused = m_fixture->folder.filePath(name);
            QVERIFY(writeFile(refused, bytes));
            m_prompter->queueFile(refused);
            m_window->findChild<QAction*>("dxBarMaterialGuide")->trigger();
            QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
            QCOMPARE(m_prompter->calls().last().text,
                     QStringLiteral("无法读取“%1”：文件已损坏，或者不是 Word 文档，没有导入。").arg(name));
            QCOMPARE(materialDocument(QStringLiteral("钢筋工程")), whole);
        }
    }

    void editingWindow_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("Yes stores") << true;
        QTest::newRow("No drops") << false;
    }

    void editingWindow()
    {
        QFETCH(bool, keep);
        clickMaterial(QStringLiteral("模板安装技术交底"));
        const QByteArray before = materialDocument(QStringLiteral("模板安装技术交底"));
        // The one queued answer is for the save question asked when the changed editor closes:
        // true stores, false drops.
        m_prompter->queueQuestion(keep);
        // editWith must be set up before the trigger, because the editing window runs modally
        // inside the trigger and is reached only by the polling timer.
        editWith([](TFrmEditDoc& editor) {
            QCOMPARE(editor.windowTitle(), QStringLiteral("编辑施工交底素材"));
            typeInto(editor, "Edited");
            // Closing from the keyboard while the document has the focus.
            QVERIFY(QTest::qWaitForWindowActive(&editor));
            QTest::keyClick(editor.FramerDoc->view(), Qt::Key_W, Qt::ControlModifier);
            QVERIFY(!editor.isVisible());
        });
        m_window->findChild<QAction*>("dxBarMaterialEdit")->trigger();
        QCOMPARE(m_prompter->messages().last(),
                 QStringLiteral("提示|当前施工交底素材已被修改,是否保存当前所做的修改?"));
        const QByteArray after = materialDocument(QStringLiteral("模板安装技术交底"));
        QCOMPARE(DocxReader::text(after).contains(QStringLiteral("Edited")), keep);
        // Dropped changes leave the stored bytes identical, not merely without the word.
        if (!keep)
            QCOMPARE(after, before);
        // The next click shows the stored version.
        clickMaterial(QStringLiteral("模板安装技术交底"));
        QCOMPARE(m_window->documentPane().frame().document()->text().contains(QStringLiteral("Edited")),
                 keep);
    }

    // Ctrl+S stores into the material at once; a store the library refuses keeps the
    // window, the document and its changes.
    void editingWindowSavesNowAndKeepsRefusedChanges()
    {
        const QString name = QStringLiteral("模板安装技术交底");
        clickMaterial(name);
        m_prompter->queueQuestion(true); // refused: the window stays
        m_prompter->queueQuestion(true); // stored
        bool checked = false;
        editWith([&](TFrmEditDoc& editor) {
            typeInto(editor, "Now");
            // Ctrl+S stores at once and clears the modified flag; the two queued answers are left
            // for the two rejects below.
            QTest::keyClick(editor.FramerDoc->view(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(DocxReader::text(materialDocument(name)).contains(QStringLiteral("Now")));
            QVERIFY(!editor.FramerDoc->DocumentModified());

            typeInto(editor, "Later");
            // With changes to the Material table refused, the store that reject asks for fails: an
            // error is shown and the editor stays open with its text.
            m_backend->refuseChanges(QStringLiteral("Material"), true);
            editor.reject();
            QVERIFY(editor.isVisible());
            QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
            QVERIFY(editor.FramerDoc->DocumentModified());
            QVERIFY(editor.FramerDoc->document()->text().contains(QStringLiteral("Later")));
            // Allowed again, the second reject stores and closes; checked proves the callback ran
            // to its end.
            m_backend->refuseChanges(QStringLiteral("Material"), false);
            editor.reject();
            QVERIFY(!editor.isVisible());
            checked = true;
        });
        m_window->findChild<QAction*>("dxBarMaterialEdit")->trigger();
        QVERIFY(checked);
        QVERIFY(DocxReader::text(materialDocument(name)).contains(QStringLiteral("Later")));
    }

    void editingStyle()
    {
        const QString name = QStringLiteral("安全技术交底记录");
        // The loop sets the current index for every node with that name, so the last match wins.
        auto* model = qobject_cast<RecordTreeModel*>(m_window->libraryPanel().styleTree()->model());
        for (const QModelIndex& node : model->nodes())
            if (node.data().toString() == name)
                m_window->libraryPanel().styleTree()->setCurrentIndex(node);
        m_prompter->queueQuestion(true);
        editWith([](TFrmEditDoc& editor) {
            QCOMPARE(editor.windowTitle(), QStringLiteral("编辑施工交底样式"));
            typeInto(editor, "Styled");
        });
        m_window->findChild<QAction*>("dxBarStylesEdit")->trigger();
        QCOMPARE(m_prompter->messages().last(),
                 QStringLiteral("提示|当前施工交底样式已被修改,是否保存当前所做的修改??"));
        // Stored into the style it came from, and only there.
        Recordset style(*m_library);
        // Opening by name reads that style's OLE column; the second open checks that another style
        // stayed as it was.
        style.open(Statements::templateByName(name));
        QVERIFY(DocxReader::text(style.value(QStringLiteral("OLE")).toByteArray())
                    .contains(QStringLiteral("Styled")));
        style.open(Statements::templateByName(QStringLiteral("施工技术交底记录")));
        QVERIFY(!DocxReader::text(style.value(QStringLiteral("OLE")).toByteArray())
                     .contains(QStringLiteral("Styled")));
    }

    void newRecords()
    {
        clickMaterial(QStringLiteral("钢筋加工技术交底"));
        // The new material goes into 钢筋工程, the category of the selected material, with Tid 2;
        // unanswered() of 0 shows the queued name was taken.
        m_prompter->queueName(true, QStringLiteral("钢筋焊接技术交底"));
        // The editing window opens for it and closes without a question: nothing changed.
        editWith([](TFrmEditDoc&) {});
        m_window->findChild<QAction*>("dxBarMaterialNew")->trigger();
        QCOMPARE(m_prompter->unanswered(), 0);
        QCOMPARE(record(QStringLiteral("钢筋焊接技术交底")),
                 (std::pair<int, QString>{2, QStringLiteral("钢筋工程")}));

        // A new category goes to the top with Tid 0 and no parent name; the next one, made with
        // 钢筋工程 selected, gets Tid 0 under it.
        m_prompter->queueName(true, QStringLiteral("装饰工程"));
        m_window->findChild<QAction*>("dxBarMaterialDir")->trigger();
        QCOMPARE(record(QStringLiteral("装饰工程")), (std::pair<int, QString>{0, QString()}));

        clickMaterial(QStringLiteral("钢筋工程"));
        m_prompter->queueName(true, QStringLiteral("焊接"));
        m_window->findChild<QAction*>("dxBarMaterialDirChild")->trigger();
        QCOMPARE(record(QStringLiteral("焊接")), (std::pair<int, QString>{0, QStringLiteral("钢筋工程")}));

        // A style from a chosen Word file, in the style folder.
        const QString file = m_fixture->folder.filePath(QStringLiteral("新样式.docx"));
        QVERIFY(writeFile(file, m_fixture->document(m_fixture->first)));
        // Index 0 is the style folder the new style is added to, and the new style is expected
        // with Tid 1.
        m_window->libraryPanel().styleTree()->setCurrentIndex(
            m_window->libraryPanel().styleTree()->model()->index(0, 0));
        m_prompter->queueName(true, QStringLiteral("质量交底记录"));
        m_prompter->queueFile(file);
        m_window->findChild<QAction*>("dxBarStyles_AddStyle")->trigger();
        Recordset style(*m_library);
        style.open(Statements::templateByName(QStringLiteral("质量交底记录")));
        QCOMPARE(style.value(QStringLiteral("Tid")).toInt(), 1);
        QCOMPARE(style.value(QStringLiteral("OLE")).toByteArray(), readFile(file));

        // A cut-off Word file never becomes a style.
        const QString cut = m_fixture->folder.filePath(QStringLiteral("截断样式.docx"));
        QVERIFY(writeFile(cut, readFile(file).left(readFile(file).size() / 2)));
        m_prompter->queueName(true, QStringLiteral("截断样式"));
        m_prompter->queueFile(cut);
        m_window->findChild<QAction*>("dxBarStyles_AddStyle")->trigger();
        QCOMPARE(m_prompter->calls().last().text,
                 QStringLiteral("无法读取“截断样式.docx”：文件已损坏，或者不是 Word 文档，没有新增样式。"));
        // A name typed into the file dialog that names no file is said to be missing.
        const QString missing = m_fixture->folder.filePath(QStringLiteral("没有这个文件.docx"));
        m_prompter->queueName(true, QStringLiteral("截断样式"));
        m_prompter->queueFile(missing);
        m_window->findChild<QAction*>("dxBarStyles_AddStyle")->trigger();
        QCOMPARE(m_prompter->calls().last().text,
                 QStringLiteral("找不到文件“%1”，没有新增样式。").arg(missing));
        // Neither refused attempt left a record named 截断样式.
        Recordset refused(*m_library);
        refused.open(Statements::templateByName(QStringLiteral("截断样式")));
        QCOMPARE(refused.recordCount(), 0);
    }

    // What others change in a team library comes in with 刷新 (F5); the tree keeps
    // the focused node and the open folders.
    void othersChangesComeInWithRefresh()
    {
        if (m_backend->kind() == LibraryBackend::Kind::File)
            QSKIP("one person at a time on a library file");
        clickMaterial(QStringLiteral("钢筋加工技术交底"));
        // The rename reaches the database only, so the tree keeps the old name until F5.
        otherRenames(QStringLiteral("模板安装技术交底"), QStringLiteral("模板安装"));
        QVERIFY(!treeNames().contains(QStringLiteral("模板安装")));
        refreshWithKey();
        QVERIFY(treeNames().contains(QStringLiteral("模板安装")));
        QCOMPARE(m_window->libraryPanel().materialTree()->currentIndex().data().toString(),
                 QStringLiteral("钢筋加工技术交底"));
        QVERIFY(m_window->libraryPanel().materialTree()->isExpanded(
            m_window->libraryPanel().materialTree()->currentIndex().parent()));
    }

    // Coming back to the window brings them in too, though not more than every few seconds.
    void othersChangesComeInOnActivation()
    {
        if (m_backend->kind() == LibraryBackend::Kind::File)
            QSKIP("one person at a time on a library file");
        otherRenames(QStringLiteral("模板安装技术交底"), QStringLiteral("模板安装"));
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(m_window, &activate);
        QCoreApplication::processEvents();
        QVERIFY(!treeNames().contains(QStringLiteral("模板安装"))); // read a moment ago
        // The comma operator sends another activation on every retry before testing the names,
        // until the tree reloads or 10 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT(
            (QApplication::sendEvent(m_window, &activate), treeNames().contains("模板安装")), 10000);
    }

    void renamesMeetOthersChanges()
    {
        if (m_backend->kind() == LibraryBackend::Kind::File)
            QSKIP("one person at a time on a library file");
        // They renamed it first: ours is refused with their name.
        clickMaterial(QStringLiteral("模板安装技术交底"));
        otherRenames(QStringLiteral("模板安装技术交底"), QStringLiteral("模板安装"));
        m_prompter->queueName(true, QStringLiteral("支模"));
        m_window->findChild<QAction*>("dxBarMaterialReName")->trigger();
        // Their rename changed the name the window still holds, so ours is refused as an error and
        // their name stays in the database.
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QCOMPARE(m_prompter->calls().last().text,
                 QStringLiteral("素材“模板安装技术交底”已被他人改名为“模板安装”，没有重命名。\n"
                                "按 F5 刷新素材库可以看到别人的修改。"));
        QVERIFY(materialNames().contains(QStringLiteral("模板安装")));
        // They changed only the document: our rename goes ahead and keeps their document.
        clickMaterial(QStringLiteral("模板拆除技术交底"));
        otherStores(QStringLiteral("模板拆除技术交底"), m_fixture->document(m_fixture->first));
        m_prompter->queueName(true, QStringLiteral("拆模"));
        m_window->findChild<QAction*>("dxBarMaterialReName")->trigger();
        QCOMPARE(materialDocument(QStringLiteral("拆模")), m_fixture->document(m_fixture->first));
        // They deleted it.
        clickMaterial(QStringLiteral("钢筋加工技术交底"));
        // The deletion comes after the click, so the window still holds the record when delete is
        // asked for.
        otherDeletes(QStringLiteral("钢筋加工技术交底"));
        m_prompter->queueQuestion(true);
        m_window->findChild<QAction*>("dxBarMaterialDel")->trigger();
        QCOMPARE(
            m_prompter->calls().last().text,
            QStringLiteral("素材“钢筋加工技术交底”已被他人删除。\n按 F5 刷新素材库可以看到别人的修改。"));
    }

    // An edit stored over someone else's: asked first; "no" keeps the editing window
    // with its changes. A material deleted meanwhile can be kept as a new one.
    void editsMeetOthersChanges()
    {
        if (m_backend->kind() == LibraryBackend::Kind::File)
            QSKIP("one person at a time on a library file");
        const QString name = QStringLiteral("模板安装技术交底");
        clickMaterial(name);
        m_prompter->queueQuestion(false); // not over theirs
        m_prompter->queueQuestion(true);  // over theirs after all
        m_prompter->queueQuestion(true);  // deleted: keep as a new material
        bool checked = false;
        editWith([&](TFrmEditDoc& editor) {
            typeInto(editor, "Mine");
            otherStores(name, m_fixture->document(m_fixture->first));
            // First save: another store happened while editing, so the question is asked as the
            // second-to-last call and answered no. A message that nothing was stored follows, the
            // record keeps their bytes and the editor stays modified.
            QTest::keyClick(editor.FramerDoc->view(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(
                m_prompter->calls()[m_prompter->calls().size() - 2].text,
                QStringLiteral("素材“%1”在您编辑期间已被他人修改并保存。\n\n要用您的修改覆盖他人的修改吗？"
                               "选择“否”不保存，修改仍留在编辑窗口中。")
                    .arg(name));
            QCOMPARE(m_prompter->calls().last().text, QStringLiteral("没有保存素材“%1”。").arg(name));
            QVERIFY(editor.FramerDoc->DocumentModified());
            QCOMPARE(materialDocument(name), m_fixture->document(m_fixture->first));

            // The second Ctrl+S takes the queued yes and stores Mine over theirs.
            QTest::keyClick(editor.FramerDoc->view(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(DocxReader::text(materialDocument(name)).contains(QStringLiteral("Mine")));

            typeInto(editor, "Again");
            otherDeletes(name);
            // After the deletion, the last queued yes keeps the edit as a new material under the
            // old name.
            QTest::keyClick(editor.FramerDoc->view(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(m_prompter->calls().last().text.startsWith(
                QStringLiteral("素材“%1”在您编辑期间已被他人从素材库中删除。").arg(name)));
            QVERIFY(DocxReader::text(materialDocument(name)).contains(QStringLiteral("Again")));
            checked = true;
        });
        m_window->findChild<QAction*>("dxBarMaterialEdit")->trigger();
        QVERIFY(checked);
        // The re-created record is a material (Tid 2) in its old category 模板工程.
        QCOMPARE(record(name), (std::pair<int, QString>{2, QStringLiteral("模板工程")}));
    }

    // A server that stops: the trees say so and the project goes on; F5 brings the
    // library back once the server is up.
    void serverGoneAndBack()
    {
        if (m_backend->kind() == LibraryBackend::Kind::File)
            QSKIP("one person at a time on a library file");
        // Stopping the server that the team library runs on leaves the window without its library.
        PostgresServer& server = LibraryBackend::server();
        QVERIFY(server.stop());
        // A command that needs the library says so once; the shown briefing stays.
        ProjectFixture::click(m_window, m_fixture->first);
        // Counting the calls shows the failing command produced exactly one error prompt.
        const int calls = m_prompter->calls().size();
        m_window->findChild<QAction*>("dxBarAutoJD")->trigger();
        QCOMPARE(m_prompter->calls().size(), calls + 1);
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(m_prompter->calls().last().text.startsWith(QStringLiteral("无法连接素材库服务器 ")));
        QVERIFY(m_window->documentPane().isDocumentShown());
        // F5 is pressed while the server is still down and the server is started only after, so
        // the failure state must stay, with an empty material tree, until the next refresh.
        refreshWithKey();
        QVERIFY(server.start());
        QVERIFY(!m_window->findChild<QLabel*>("LibraryState")->isHidden());
        QVERIFY(m_window->findChild<QLabel*>("LibraryState")
                    ->text()
                    .startsWith(QStringLiteral("无法连接素材库服务器 ")));
        QVERIFY(m_window->findChild<QLabel*>("LibraryState")->text().contains(QStringLiteral("按 F5 重试")));
        QCOMPARE(m_window->libraryPanel().materialTree()->model()->rowCount(), 0);
        // The project itself still works: typing into a briefing and saving it stores the text.
        ProjectFixture::click(m_window, m_fixture->first);
        ProjectFixture::type(m_window, "Still");
        m_window->SaveShownBriefing();
        QVERIFY(DocxReader::text(m_fixture->document(m_fixture->first)).contains(QStringLiteral("Still")));

        // The second F5, with the server up, hides the state label and fills the tree again.
        refreshWithKey();
        QVERIFY(m_window->findChild<QLabel*>("LibraryState")->isHidden());
        QVERIFY(treeNames().contains(QStringLiteral("模板安装技术交底")));
    }

private:
    void refreshWithKey()
    {
        m_window->libraryPanel().materialTree()->setFocus();
        QTest::keyClick(m_window->libraryPanel().materialTree(), Qt::Key_F5);
    }

    // Another person, through a connection of their own.
    void otherRenames(const QString& name, const QString& newName)
    {
        // The arguments are the table, the set clause, the where clause and the values bound in
        // that order, here the new name and then the old one.
        m_backend->update(QStringLiteral("Material"), QStringLiteral("Name=?"), QStringLiteral("Name=?"),
                          {newName, name});
    }
    void otherStores(const QString& name, const QByteArray& document)
    {
        m_backend->update(QStringLiteral("Material"), QStringLiteral("OLE=?"), QStringLiteral("Name=?"),
                          {document, name});
    }
    void otherDeletes(const QString& name)
    {
        // Deletes every Material row with that name, through m_library rather than
        // m_backend->update.
        m_library->execute({QStringLiteral("DELETE FROM Material WHERE Name=?"), {name}});
    }

    QStringList treeNames() const
    {
        // Names come from the material tree's model, which is what the window shows, not from the
        // database as in materialNames.
        QStringList names;
        auto* model = qobject_cast<RecordTreeModel*>(m_window->libraryPanel().materialTree()->model());
        for (const QModelIndex& node : model->nodes())
            names << node.data().toString();
        return names;
    }

    static void typeInto(TFrmEditDoc& editor, const char* word)
    {
        editor.FramerDoc->view()->setFocus();
        QTest::keyClicks(editor.FramerDoc->view(), word);
        // QTRY_VERIFY polls until the word is in the document text, so later steps see the typed
        // change.
        QTRY_VERIFY(editor.FramerDoc->document()->text().contains(QLatin1String(word)));
    }

    // Runs check on the editing window once it is up, then closes it unless check did.
    void editWith(std::function<void(TFrmEditDoc&)> check)
    {
        // Every 20 ms the timer looks at the active modal widget and waits for an editing window
        // with a document path. It stops and schedules its own deletion before running check, so
        // check runs once, and an editor that check left open is then rejected.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [poll, check] {
            auto* editor = qobject_cast<TFrmEditDoc*>(QApplication::activeModalWidget());
            if (!editor || editor->FramerDoc->DocumentPath().isEmpty())
                return;
            poll->stop();
            poll->deleteLater();
            check(*editor);
            if (editor->isVisible())
                editor->reject();
        });
        poll->start(20);
    }

    // Kind and category name of the material record with that name.
    std::pair<int, QString> record(const QString& name) const
    {
        Recordset material(*m_library);
        material.open({QStringLiteral("Select * From Material Where Name=?"), {name}});
        // -1 and an empty name when no material, or more than one, has that name.
        if (material.recordCount() != 1)
            return {-1, {}};
        Recordset parent(*m_library);
        // The category is looked up by the record's Pid; when it matches no record the name is
        // empty, as newRecords expects for 装饰工程 at the top.
        parent.open(Statements::materialById(material.value(QStringLiteral("Pid")).toLongLong()));
        return {material.value(QStringLiteral("Tid")).toInt(),
                parent.recordCount() ? parent.value(QStringLiteral("Name")).toString() : QString()};
    }

    void clickMaterial(const QString& name)
    {
        // The first node with that name is selected and cxTreeMaterialClick is called directly, in
        // place of a mouse click.
        auto* model = qobject_cast<RecordTreeModel*>(m_window->libraryPanel().materialTree()->model());
        for (const QModelIndex& node : model->nodes()) {
            if (node.data().toString() == name) {
                m_window->libraryPanel().materialTree()->setCurrentIndex(node);
                m_window->cxTreeMaterialClick();
                return;
            }
        }
        // QFAIL returns from this helper only; the calling test goes on after the failure is
        // recorded.
        QFAIL("no such material");
    }

    QStringList materialNames() const
    {
        Recordset materials(*m_library);
        materials.open(Statements::materialAll());
        QStringList names;
        // Names come in the order Statements::materialAll returns them, and renameAndDelete relies
        // on 模板工程 coming first.
        for (materials.first(); !materials.eof(); materials.next())
            names << materials.value(QStringLiteral("Name")).toString();
        return names;
    }

    QByteArray materialDocument(const QString& name) const
    {
        Recordset material(*m_library);
        material.open({QStringLiteral("Select * From Material Where Name=?"), {name}});
        // The raw OLE bytes, which the tests compare byte for byte.
        return material.value(QStringLiteral("OLE")).toByteArray();
    }

    // m_backend owns the connection m_library points to; m_window is the open project window,
    // cleared in cleanup before its fixture is reset.
    std::unique_ptr<LibraryBackend> m_backend;
    Connection* m_library = nullptr;
    TFrmChild* m_window = nullptr;
};

QTEST_MAIN(TestLibraryTrees)
#include "tst_librarytrees.moc"
