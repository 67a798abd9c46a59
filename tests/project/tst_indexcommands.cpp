/*
 * Exercises the commands on a project window's index tree (new folder and sub-folder, rename,
 * delete and find) by calling the window's command slots, pressing keys on the tree and driving
 * the find dialog. Before each command the test queues the answers on the scripted prompter that
 * stands in for name boxes and yes/no questions, then compares the prompter's recorded captions,
 * texts and messages with the expected wording. Outcomes are checked in two places: in the tree's
 * shape, and in the JdIndex rows read back through a separate Connection, so the view and the
 * project file must agree. Each test starts from a fresh window opened in init, and private
 * helpers add nested contents, look nodes up by name and trim names the way the expected results
 * need.
 */
#include "common/CommandGuard.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/LibraryPanel.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/FindIndex.h"
#include "project/MDIChild.h"
#include "support/EngineForTests.h"
#include "support/ProjectWindowTest.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// The commands on a project's index: new folder and sub-folder, delete, rename, find.
class TestIndexCommands : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    // Each test gets a new window on the fixture's project, opened only after the base class's own
    // init has run, since that init is what sets up m_fixture.
    void init()
    {
        ProjectWindowTest::init();
        m_window = m_fixture->open();
    }

    void popupMenu()
    {
        // Separators are recorded as "|" so that a single list comparison checks the item order
        // and where the separators fall.
        QStringList items;
        for (QAction* action : m_window->findChild<QMenu*>(QStringLiteral("dxBarPMenuIndex"))->actions())
            items << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        QCOMPARE(items, (QStringList{"dxBarAutoJD", "dxBarNewJD", "|", "dxBarAddDir", "dxBarAddDirChild", "|",
                                     "dxBarDelDoc", "dxBarReNameDoc", "dxBarFindDoc", "|", "dxBarPrintDoc",
                                     "dxBarExportAllPdf", "dxBarGcInfo", "|", "dxBarImportFolder"}));
        // The action text carries the access-key marker "&I" or "&C", while the status tip shows
        // the same letter in parentheses without the marker.
        QCOMPARE(m_window->findChild<QAction*>("dxBarAddDir")->text(), QStringLiteral("新建文件夹(&I)"));
        QCOMPARE(m_window->findChild<QAction*>("dxBarAddDirChild")->text(),
                 QStringLiteral("新建子文件夹(&C)"));
        QCOMPARE(m_window->findChild<QAction*>("dxBarAddDirChild")->statusTip(),
                 QStringLiteral("新建子文件夹(C)"));
    }

    // In every popup of the project window no two items share an access key.
    void accessKeysAreUnique()
    {
        // The count comparison below fails if the window or its library panel gains another
        // direct-child menu, so a new popup cannot slip past this check unlisted.
        const QList<QMenu*> popups{m_window->findChild<QMenu*>(QStringLiteral("dxBarPMenuIndex")),
                                   m_window->findChild<QMenu*>(QStringLiteral("dxBarPopupMenuMaterial")),
                                   m_window->findChild<QMenu*>(QStringLiteral("dxBarPopupMenuStyles"))};
        // The index's popup is the window's, the library's are its panel's.
        QCOMPARE(
            m_window->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size() +
                m_window->libraryPanel().findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(),
            popups.size());
        for (QMenu* popup : popups) {
            // Maps each upper-cased access key to the text of the item that claimed it, so a clash
            // message can name both items.
            QHash<QChar, QString> taken;
            for (QAction* action : popup->actions()) {
                if (action->isSeparator())
                    continue;
                const QString text = action->text();
                QChar key;
                // "&&" is a literal ampersand, so when one is found the search resumes two
                // characters on. For "A&&B&C" the '&' at 1 is followed by '&', the next search
                // from 3 finds 4, and the key is 'C'. A trailing '&' yields no key.
                for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size();
                     i = text.indexOf(u'&', i + 2)) {
                    if (text[i + 1] != u'&') {
                        // Upper-casing makes "&a" and "&A" count as the same key.
                        key = text[i + 1].toUpper();
                        break;
                    }
                }
                // Every item that is not a separator must have an access key.
                QVERIFY2(!key.isNull(), qPrintable(popup->objectName() + QStringLiteral(": ") + text));
                QVERIFY2(!taken.contains(key), qPrintable(popup->objectName() + QStringLiteral(": ") + text +
                                                          QStringLiteral(" / ") + taken.value(key)));
                taken.insert(key, text);
            }
        }
    }

    // Each row renames the folder 模板工程 and then adds a new folder with the same typed text.
    void names_data()
    {
        QTest::addColumn<QString>("oldName"); // the folder's name before the rename
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: nothing is written
        QTest::newRow("blanks around") << "模板工程"
                                       << "  钢筋工程 \t"
                                       << "钢筋工程";
        QTest::newRow("blank only") << "模板工程"
                                    << " \r\n "
                                    << "";
        QTest::newRow("same name") << "模板工程"
                                   << "模板工程"
                                   << "";
        // A change in letter case alone still counts as a new name, so it is written.
        QTest::newRow("letter case only") << "Formwork"
                                          << "FORMWORK"
                                          << "FORMWORK";
        // Line breaks are stored CR LF, as the names already stored have them.
        QTest::newRow("inner line break") << "模板工程"
                                          << "模板\n工程 "
                                          << "模板\r\n工程";
        // A lone CR is widened to CR LF as well.
        QTest::newRow("lone CR") << "模板工程"
                                 << "模板\r工程"
                                 << "模板\r\n工程";
        // In "\r\n\n" the CR LF stays one break and the following LF becomes a second one, which
        // gives two CR LF pairs.
        QTest::newRow("CR LF") << "模板工程"
                               << "模板\r\n\n工程"
                               << "模板\r\n\r\n工程";
        // Control characters at the ends go: \x01 and \x1f lie below the space character, so they
        // are stripped like blanks.
        QTest::newRow("control characters") << "模板工程"
                                            << "\x01混凝土\x1f"
                                            << "混凝土";
    }

    void names()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Rename the folder 模板工程 (given another name first where the row needs one).
        ProjectFixture::click(m_window, m_fixture->folderId);
        // Rows with another old name first rename 模板工程 to it. The comparison confirms that this
        // setup rename took before the rename under test begins.
        if (oldName != QLatin1String("模板工程")) {
            m_prompter->queueName(true, oldName);
            m_window->dxBarReNameDocClick();
            QCOMPARE(ProjectFixture::node(m_window, m_fixture->folderId).data().toString(), oldName);
        }
        m_prompter->queueName(true, typed);
        m_window->dxBarReNameDocClick();
        // The last recorded call is the name box for the typed text, so its caption and prompt are
        // checked here.
        QCOMPARE(m_prompter->calls().last().caption, QStringLiteral("重命名"));
        QCOMPARE(m_prompter->calls().last().text, QStringLiteral("请输入新的名称"));
        const QString name = ProjectFixture::node(m_window, m_fixture->folderId).data().toString();
        // An empty stored value means nothing was written, so the tree must still show oldName.
        QCOMPARE(name, stored.isEmpty() ? oldName : stored);
        // What the tree shows is what the project file holds.
        Connection project(m_fixture->project);
        // A separate Connection reads the row from the file itself, not through the window's
        // recordset.
        Recordset index(project);
        index.open({QStringLiteral("Select * From JdIndex Where ID=?"), {m_fixture->folderId}});
        QCOMPARE(index.value(QStringLiteral("Name")).toString(), name);

        // A new folder with the same typed name.
        const int before = m_window->indexTree()->model()->rowCount();
        m_prompter->queueName(true, typed);
        m_window->dxBarAddDirClick();
        // A folder is added exactly when the typed text is not blank after trimming. " \r\n "
        // trims to empty, so the count stays the same. "模板工程" is added although a folder already
        // has that name, even though the same name given in a rename writes nothing.
        const bool written = !trimmed(typed).isEmpty();
        QCOMPARE(m_window->indexTree()->model()->rowCount(), before + (written ? 1 : 0));
        if (written)
            QCOMPARE(m_window->indexTree()->currentIndex().data().toString(),
                     stored.isEmpty() ? trimmed(typed) : stored);
    }

    // With the index focused: Enter shows the focused briefing, F2 renames, Delete deletes.
    void keysOnTheIndex()
    {
        QTreeView* tree = m_window->indexTree();
        tree->setCurrentIndex(ProjectFixture::node(m_window, m_fixture->first));
        tree->setFocus();
        // Key clicks reach the tree only once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(m_window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));

        m_prompter->queueName(true, QStringLiteral("模板安装交底（修订）"));
        QTest::keyClick(tree, Qt::Key_F2);
        QCOMPARE(ProjectFixture::node(m_window, m_fixture->first).data().toString(),
                 QStringLiteral("模板安装交底（修订）"));

        // Delete asks first. The queued yes lets it go ahead, and the node and its stored document
        // both disappear.
        m_prompter->queueQuestion(true);
        QTest::keyClick(tree, Qt::Key_Delete);
        QVERIFY(!ProjectFixture::node(m_window, m_fixture->first).isValid());
        QVERIFY(m_fixture->document(m_fixture->first).isNull());
        // Zero unanswered means both the name box and the question used their queued answers.
        QCOMPARE(m_prompter->unanswered(), 0);
    }

    void renameCancelled()
    {
        ProjectFixture::click(m_window, m_fixture->first);
        // A name box answered false is a cancel, and the name stays as it was.
        m_prompter->queueName(false);
        m_window->dxBarReNameDocClick();
        QCOMPARE(ProjectFixture::node(m_window, m_fixture->first).data().toString(),
                 QStringLiteral("模板安装交底"));
    }

    void newFolderGoesToTheTop()
    {
        // The new folder still goes to the top although a nested briefing is focused, and the
        // briefing that was shown leaves the frame.
        ProjectFixture::click(m_window, m_fixture->second); // deep, and shown
        m_prompter->queueName(true, QStringLiteral("钢筋工程"));
        m_window->dxBarAddDirClick();
        QCOMPARE(m_prompter->calls().last().caption, QStringLiteral("新增文件夹"));
        // The shape lists names in tree order, with a folder's children in parentheses after it.
        QCOMPARE(ProjectFixture::shape(m_window),
                 QStringLiteral("模板工程(模板安装交底 模板拆除交底) 其他 钢筋工程"));
        QVERIFY(!m_window->documentPane().isDocumentShown());
    }

    void newSubFolder_data()
    {
        // The sub-folder goes into the focused folder, into the folder of a focused briefing, or
        // beside a top-level briefing at the top.
        QTest::addColumn<QString>("focused"); // folder, briefing, top-level briefing
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("focusedAfter");
        QTest::newRow("folder") << "folder"
                                << "模板工程(模板安装交底 模板拆除交底 新) 其他"
                                << "新";
        QTest::newRow("briefing in a folder") << "briefing"
                                              << "模板工程(模板安装交底 模板拆除交底 新) 其他"
                                              << "新";
        QTest::newRow("briefing at the top") << "top"
                                             << "模板工程(模板安装交底 模板拆除交底) 其他 顶层交底 新"
                                             << "新";
    }

    void newSubFolder()
    {
        QFETCH(QString, focused);
        QFETCH(QString, shape);
        QFETCH(QString, focusedAfter);
        if (focused == QLatin1String("top")) {
            m_prompter->queueName(true, QStringLiteral("顶层交底"));
            m_window->dxBarAddDirClick(); // a top-level node …
            // The edit goes to the recordset's current row, which this test takes to be the node
            // just added.
            Recordset& index = *m_window->project().index();
            index.edit();
            index.setValue(QStringLiteral("Tid"), 1); // … made a briefing
            index.post();
        } else {
            ProjectFixture::click(m_window, focused == QLatin1String("folder") ? m_fixture->folderId
                                                                               : m_fixture->first);
        }
        m_prompter->queueName(true, QStringLiteral("新"));
        m_window->dxBarAddDirChildClick();
        QCOMPARE(m_prompter->calls().last().caption, QStringLiteral("新建子文件夹"));
        QCOMPARE(ProjectFixture::shape(m_window), shape);
        QCOMPARE(m_window->indexTree()->currentIndex().data().toString(), focusedAfter);
    }

    void subFolderFromABriefingFocusesItsFolder()
    {
        ProjectFixture::click(m_window, m_fixture->first);
        m_prompter->queueName(false);
        // Even with the name box cancelled, the focus has already moved from the briefing to its
        // folder.
        m_window->dxBarAddDirChildClick();
        QCOMPARE(m_window->indexTree()->currentIndex(), ProjectFixture::node(m_window, m_fixture->folderId));
    }

    void deleteBriefing()
    {
        ProjectFixture::click(m_window, m_fixture->first);
        m_prompter->queueQuestion(false);
        m_window->dxBarDelDocClick();
        // Prompter messages are the caption and the text joined by '|'.
        QCOMPARE(
            m_prompter->messages(),
            QStringList{QStringLiteral("提示|当前选择的交底：模板安装交底\n\n您真的要删除此交底文件吗？")});
        QVERIFY(ProjectFixture::node(m_window, m_fixture->first).isValid());

        // The second attempt answers yes, and the focus then falls back to the deleted briefing's
        // folder.
        m_prompter->queueQuestion(true);
        m_window->dxBarDelDocClick();
        QVERIFY(!ProjectFixture::node(m_window, m_fixture->first).isValid());
        QVERIFY(m_fixture->document(m_fixture->first).isNull());
        QCOMPARE(m_window->indexTree()->currentIndex(), ProjectFixture::node(m_window, m_fixture->folderId));
    }

    // A folder goes after a question that counts what goes with it, all of it in one
    // transaction; the briefing on screen inside it leaves the frame.
    void deleteFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("shapeAfter");
        // This is the tree after addDeeperContents, and it is also what remains when the answer is
        // no.
        const QString before = QStringLiteral("模板工程(模板安装交底 模板拆除交底 支撑(立杆交底)) 其他 空");
        QTest::newRow("empty") << "空" << true << "当前选择的文件夹：空\n\n您真的要删除此文件夹吗？"
                               << "模板工程(模板安装交底 模板拆除交底 支撑(立杆交底)) 其他";
        // The counts include nested contents. 模板工程 holds 模板安装交底 and 模板拆除交底 directly and 立杆交底
        // inside 支撑, so it has 3 briefings and 1 sub-folder.
        QTest::newRow("with contents")
            << "模板工程" << true
            << "当前选择的文件夹：模板工程\n\n文件夹中的 3 份交底和 1 个子文件夹将一并删除。\n\n"
               "您真的要删除此文件夹及其全部内容吗？"
            << "其他 空";
        QTest::newRow("sub-folder") << "支撑" << true
                                    << "当前选择的文件夹：支撑\n\n文件夹中的 1 份交底将一并删除。\n\n"
                                       "您真的要删除此文件夹及其全部内容吗？"
                                    << "模板工程(模板安装交底 模板拆除交底) 其他 空";
        QTest::newRow("answered no")
            << "模板工程" << false
            << "当前选择的文件夹：模板工程\n\n文件夹中的 3 份交底和 1 个子文件夹将一并删除。"
               "\n\n您真的要删除此文件夹及其全部内容吗？"
            << before;
    }

    void deleteFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, shapeAfter);
        addDeeperContents();
        // The first briefing is shown before the folder is clicked, so deleting 模板工程 must also
        // clear it from the frame.
        ProjectFixture::click(m_window, m_fixture->first); // stays open behind the panel
        const qint64 folderId = idOf(folder);
        ProjectFixture::click(m_window, folderId);
        // Clearing drops the calls recorded during setup, so only the delete question is compared.
        m_prompter->clear();
        m_prompter->queueQuestion(yes);
        m_window->dxBarDelDocClick();
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|") + question});
        QCOMPARE(ProjectFixture::shape(m_window), shapeAfter);
        // The file holds what the tree shows.
        m_window->ReloadIndex();
        m_window->indexTree()->expandAll();
        QCOMPARE(ProjectFixture::shape(m_window), shapeAfter);
        // Only a yes for 模板工程 takes the first briefing with it. 支撑 holds only 立杆交底.
        const bool firstGoes = yes && folder == QStringLiteral("模板工程");
        QCOMPARE(m_fixture->document(m_fixture->first).isNull(), firstGoes);
        QCOMPARE(m_window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first), !firstGoes);
        if (firstGoes)
            QVERIFY(!m_window->documentPane().isDocumentShown());
    }

    // One delete refused by the database: nothing is deleted, the tree stays whole and
    // the briefing on screen keeps what was typed.
    void failedFolderDeleteDeletesNothing()
    {
        addDeeperContents();
        ProjectFixture::click(m_window, m_fixture->first);
        ProjectFixture::click(m_window, m_fixture->folderId);
        ProjectFixture::type(m_window, "Kept"); // into the briefing behind the panel
        const QString before = ProjectFixture::shape(m_window);
        Connection other(m_fixture->project);
        // The trigger refuses only the row of 立杆交底, which lies two levels inside 模板工程. Because the
        // folder is deleted in one transaction, that single refusal must undo every other delete.
        other.execute({QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON JdIndex WHEN OLD.ID=%1 "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(idOf(QStringLiteral("立杆交底"))),
                       {}});
        m_prompter->clear();
        m_prompter->queueQuestion(true);
        runCommand([this] { m_window->dxBarDelDocClick(); });
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        // The database's words are the box's details, not its message.
        QVERIFY(!m_prompter->calls().last().text.contains(QStringLiteral("refused")));
        QVERIFY(m_prompter->calls().last().detail.contains(QStringLiteral("refused")));
        QCOMPARE(ProjectFixture::shape(m_window), before);
        Connection check(m_fixture->project);
        Recordset rows(check);
        rows.open({QStringLiteral("Select * From JdIndex"), {}});
        // Seven rows remain: 模板工程, 模板安装交底, 模板拆除交底 and 其他 from the fixture, plus 支撑, 立杆交底 and 空
        // added by addDeeperContents.
        QCOMPARE(rows.recordCount(), 7);
        QVERIFY(m_window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        QVERIFY(m_window->documentPane().frame().document()->text().contains(QStringLiteral("Kept")));
        QVERIFY(m_window->HasUnstoredChanges());
    }

    void find_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("focused");
        // "No hit" is the single message when the keyword matches nothing.
        const QString none = QStringLiteral("提示|查找完毕,没有发现你要查找的交底资料?");
        auto hit = [](const QString& keyword, int n) {
            return QStringLiteral(
                       "提示|查找关键字：%1\r\r已经找到第\"%2\"个与其对应的交底资料,是否继续查找下一个？")
                .arg(keyword)
                .arg(n);
        };
        // Each answer true goes on to the next hit. When none is left, the total is reported, here
        // 1 after the only hit 模板工程.
        QTest::newRow("first node") << "模板工程" << QList<bool>{true}
                                    << QStringList{hit("模板工程", 1), "提示|查找完毕,共到:1张交底资料"}
                                    << "模板工程";
        // Answering false at the second hit stops the search there. The total counts the 2 found,
        // and that hit keeps the focus.
        QTest::newRow("stop at the second")
            << "交底" << QList<bool>{true, false}
            << QStringList{hit("交底", 1), hit("交底", 2), "提示|查找完毕,共到:2张交底资料"}
            << "模板拆除交底";
        QTest::newRow("no hit") << "钢筋" << QList<bool>{} << QStringList{none} << "";
        // Matching is case-sensitive, so "OTHER" does not find the node renamed to "other".
        QTest::newRow("letter case") << "OTHER" << QList<bool>{} << QStringList{none} << "";
        QTest::newRow("two lines") << "模板\n安装" << QList<bool>{} << QStringList{none} << "";
        QTest::newRow("blank") << "  " << QList<bool>{} << QStringList{none} << "";
    }

    void find()
    {
        QFETCH(QString, keyword);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, messages);
        QFETCH(QString, focused);
        // The node at position 3 is renamed "other" in lower case so that the letter-case row has
        // a name that differs only in case.
        Recordset& index = *m_window->project().index();
        index.moveTo(3);
        index.edit();
        index.setValue(QStringLiteral("Name"), QStringLiteral("other"));
        index.post();
        for (bool answer : answers)
            m_prompter->queueQuestion(answer);
        // The clear comes after the queueing. The search still receives these answers, so clear
        // drops only the recorded calls.
        m_prompter->clear();
        TFrmFindIndex dialog(*m_window);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("交底查找"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label8"))->geometry(), QRect(72, 14, 228, 12));
        dialog.show();
        dialog.TxtInput->setPlainText(keyword);
        // Enter in the text box starts the search.
        QTest::keyClick(dialog.TxtInput, Qt::Key_Return);
        QCOMPARE(m_prompter->messages(), messages);
        if (!focused.isEmpty())
            QCOMPARE(m_window->indexTree()->currentIndex().data().toString(), focused);
        // When the search stops on a briefing, that briefing is loaded into the frame as well as
        // focused.
        if (focused == QLatin1String("模板拆除交底"))
            QCOMPARE(m_window->documentPane().frame().DocumentPath(),
                     m_window->shownDocument().file()); // shown
        // The dialog hides itself once the search is over.
        QVERIFY(dialog.isHidden());
    }

private:
    // 模板工程 gets a sub-folder 支撑 with a briefing 立杆交底; an empty folder 空 stands
    // at the top.
    void addDeeperContents()
    {
        // The records are appended through the window's own index recordset, and parent 0 places 空
        // at the top level. The tree is then expanded so the nested nodes are open.
        Recordset& index = *m_window->project().index();
        const qint64 support =
            DocumentRecords::appendFolder(index, QStringLiteral("支撑"), m_fixture->folderId);
        const QString style = m_fixture->folder.filePath(QStringLiteral("style.docx"));
        DocumentRecords::appendBriefing(index, QStringLiteral("立杆交底"), support, style);
        DocumentRecords::appendFolder(index, QStringLiteral("空"), 0);
        m_window->indexTree()->expandAll();
    }

    // Searches every node of the tree model for the first one showing this name and returns the
    // value in its column 3 as the ID. It returns 0 when no node matches.
    qint64 idOf(const QString& name) const
    {
        for (const QModelIndex& node :
             qobject_cast<RecordTreeModel*>(m_window->indexTree()->model())->nodes()) {
            if (node.data().toString() == name)
                return node.siblingAtColumn(3).data().toLongLong();
        }
        return 0;
    }

    // Strips every character at or below the space code point from both ends, control characters
    // included. For example "\x01混凝土\x1f" becomes "混凝土", which matches what the rename rows expect
    // to be stored.
    static QString trimmed(const QString& text)
    {
        QString result = text;
        while (!result.isEmpty() && result.front().unicode() <= u' ')
            result.remove(0, 1);
        while (!result.isEmpty() && result.back().unicode() <= u' ')
            result.chop(1);
        return result;
    }

    // Set anew by init before each test.
    TFrmChild* m_window = nullptr;
};

QTEST_MAIN(TestIndexCommands)
#include "tst_indexcommands.moc"
