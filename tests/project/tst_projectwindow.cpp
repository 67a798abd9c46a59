/*
 * Drives the project window (TFrmChild) through the fixture of ProjectWindowTest. Each test opens
 * one or more windows on the fixture's project file and moves through the index tree by clicks or
 * keys. It types into the shown briefing, then checks what the document pane shows, which bytes
 * the JdIndex rows hold, and what the scripted prompter was asked. Answers to the prompter are
 * queued before the action that asks. Modal dialogs are filled by timers that fire inside the
 * dialog's own event loop, because the call that opens the dialog does not return until it closes.
 */
#include "common/CommandGuard.h"
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/ProjectLocation.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "generation/JDStyles.h"
#include "library/NodeImageDelegate.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/GcInfo.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/ProjectWindowTest.h"
#include "support/TempProgramFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

class TestProjectWindow : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void clickShowsTheBriefingWithTheOverview()
    {
        TFrmChild* window = open();
        // The project fields are read when the window opens, before any briefing is shown.
        QCOMPARE(window->projectFields().valueOf(QStringLiteral("工程名称")), QStringLiteral("滨江花园"));
        QVERIFY(!window->documentPane().isDocumentShown());
        click(window, m_fixture->first);
        QVERIFY(window->documentPane().isDocumentShown());
        // The frame shows the temporary file that ShownDocument keeps, not the stored bytes.
        QCOMPARE(window->documentPane().frame().DocumentPath(), window->shownDocument().file());
        // Showing a briefing writes the project fields into its bookmarks.
        QCOMPARE(window->documentPane().frame().document()->bookmarkText(QStringLiteral("工程名称")),
                 QStringLiteral("滨江花园"));
        // Filling the bookmarks does not count as an edit, so an untouched briefing is not stored
        // again when the focus leaves it.
        QVERIFY(!window->documentPane().frame().DocumentModified());

        // A folder shows the picture panel; the document stays open behind it.
        click(window, m_fixture->folderId);
        QVERIFY(!window->documentPane().isDocumentShown());
        // The path stays set: the document is only hidden behind the picture panel, not closed.
        QVERIFY(!window->documentPane().frame().DocumentPath().isEmpty());

        // A record of another kind does nothing and shows no picture.
        const QString shown = window->documentPane().frame().DocumentPath();
        click(window, m_fixture->other);
        QVERIFY(!window->documentPane().isDocumentShown());
        QCOMPARE(window->documentPane().frame().DocumentPath(), shown);
        auto* images = qobject_cast<NodeImageDelegate*>(window->indexTree()->itemDelegate());
        // The delegate gives the other record kind no picture (-1). Kinds "0" and "1", with the
        // flags shown, map to pictures 1 and 5.
        QCOMPARE(images->imageFor(QStringLiteral("2"), false, false), -1);
        QCOMPARE(images->imageFor(QStringLiteral("0"), true, false), 1);
        QCOMPARE(images->imageFor(QStringLiteral("1"), false, true), 5);
    }

    void rightPressRunsTheClickStep()
    {
        TFrmChild* window = open();
        window->indexTree()->expandAll();
        const QRect area = window->indexTree()->visualRect(node(window, m_fixture->first));
        // A middle press must load nothing, which is checked through the still empty path.
        QTest::mousePress(window->indexTree()->viewport(), Qt::MiddleButton, {}, area.center());
        QVERIFY(window->documentPane().frame().DocumentPath().isEmpty());
        // A right press selects the node and loads the briefing, as a left click does.
        QTest::mousePress(window->indexTree()->viewport(), Qt::RightButton, {}, area.center());
        QCOMPARE(window->indexTree()->currentIndex(), node(window, m_fixture->first));
        QVERIFY(!window->documentPane().frame().DocumentPath().isEmpty());
        QVERIFY(window->documentPane().isDocumentShown());
    }

    void editsAreStoredWhenTheFocusMoves_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }

    void editsAreStoredWhenTheFocusMoves()
    {
        QFETCH(bool, byKeyboard);
        TFrmChild* window = open();
        // The second briefing's bytes are kept so the test can show that storing the first never
        // touches them.
        const QByteArray untouched = document(m_fixture->second);
        click(window, m_fixture->first);
        type(window, "Edited");
        if (byKeyboard) {
            window->indexTree()->setFocus();
            // Down moves the focus off the edited briefing. It is stored and closed at once, while
            // showing the next one waits for the keyboard pause.
            QTest::keyClick(window->indexTree(), Qt::Key_Down);
            QVERIFY(window->documentPane().frame().DocumentPath().isEmpty()); // stored and closed
        } else {
            click(window, m_fixture->second);
        }
        // The stored record is read back as text, so the check does not depend on how the bytes
        // are laid out.
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Edited")));
        QCOMPARE(document(m_fixture->second), untouched);
    }

    void unchangedBriefingIsNotRewritten()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_fixture->first);
        click(window, m_fixture->first);
        click(window, m_fixture->second);
        // The bytes are identical, so leaving an unmodified briefing wrote nothing.
        QCOMPARE(document(m_fixture->first), before);
    }

    void secondClickKeepsUnsavedChanges()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Kept");
        // A click on the node already shown does not reload it. The edit stays on screen and is
        // stored as well.
        click(window, m_fixture->first);
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("Kept")));
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Kept")));
    }

    void anotherDocumentIsNeverStoredIntoTheBriefing()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_fixture->first);
        click(window, m_fixture->first);
        // A library document takes the frame while the briefing keeps the focus.
        const QString material = m_fixture->folder.filePath(QStringLiteral("material.docx"));
        // The library document is opened into the same frame while the index still points at the
        // first briefing.
        extractMaterial(material);
        window->documentPane().frame().OpenDocument(material);
        type(window, "Material");
        click(window, m_fixture->second);
        // Leaving must not write the material's bytes into the briefing's record.
        QCOMPARE(document(m_fixture->first), before);
    }

    void closeQuestion()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Closing");
        const QString temp = window->shownDocument().file();
        QVERIFY(QFile::exists(temp));

        // With No, the close is refused, but the edits are stored anyway and the same temporary
        // file stays on screen.
        m_prompter->queueQuestion(false);
        QVERIFY(!window->close());
        QVERIFY(DocxReader::text(document(m_fixture->first))
                    .contains(QStringLiteral("Closing")));             // stored all the same
        QCOMPARE(window->documentPane().frame().DocumentPath(), temp); // and still on screen
        QVERIFY(!window->documentPane().frame().DocumentModified());

        m_prompter->queueQuestion(true);
        QVERIFY(window->close());
        // With Yes, the window closes and its temporary file is removed.
        QVERIFY(!QFile::exists(temp));
        // The prompter records each message as title and text joined by "|". The question names
        // the project file.
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|墨川工程交底文件：\n\n") +
                                                    m_fixture->project +
                                                    QStringLiteral("\n\n您真的要关闭此文件吗?"));
    }

    // Walking the index with the keys shows the briefing where the walk stops, after a
    // pause, and only that one.
    void keyboardMovesShowTheFocusedBriefing()
    {
        TFrmChild* window = open();
        click(window, m_fixture->folderId);
        QTreeView* tree = window->indexTree();
        tree->setFocus();
        // The spy counts every record that ShownDocument loads, so briefings passed over on the
        // way can be seen.
        QSignalSpy shown(&window->shownDocument(), &ShownDocument::recordChanged);
        QTest::keyClick(tree, Qt::Key_Down); // 模板安装交底
        QTest::keyClick(tree, Qt::Key_Down); // 模板拆除交底
        QCOMPARE(tree->currentIndex(), node(window, m_fixture->second));
        // Keyboard moves wait for a timer, so right after the keys nothing is loaded yet.
        QVERIFY(window->documentPane().frame().DocumentPath().isEmpty()); // not at once
        // QTRY_VERIFY keeps the event loop running until the timer fires and the briefing stops on
        // the second node.
        QTRY_VERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->second));
        QVERIFY(window->documentPane().isDocumentShown());
        QCOMPARE(shown.count(), 1); // the briefing passed on the way was never loaded
        QCOMPARE(window->documentPane().frame().document()->bookmarkText(QStringLiteral("工程名称")),
                 QStringLiteral("滨江花园"));

        // Up from an edited briefing: stored first, then the one above is shown.
        type(window, "Walked");
        tree->setFocus();
        // Up stores the edited briefing at once, before the pause; only showing the next one
        // waits.
        QTest::keyClick(tree, Qt::Key_Up);
        QVERIFY(DocxReader::text(document(m_fixture->second)).contains(QStringLiteral("Walked")));
        QTRY_VERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));

        // Home goes to the folder: the picture panel, as a click on it.
        QTest::keyClick(tree, Qt::Key_Home);
        QTRY_VERIFY(!window->documentPane().isDocumentShown());
    }

    // A store that the record refuses keeps the briefing and the focus, as a click does.
    void refusedStoreKeepsTheBriefingOnAKeyboardMove()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Refused");
        // A second connection on the same file adds a trigger that aborts every JdIndex update, so
        // the window's store fails.
        Connection other(m_fixture->project);
        other.execute({QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON JdIndex "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                       {}});
        QTreeView* tree = window->indexTree();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        // The failure is reported once, as an error.
        QCOMPARE(m_prompter->calls().size(), 1);
        QCOMPARE(m_prompter->calls().first().kind, ScriptedPrompter::Kind::Error);
        // The current node is put back on the briefing that could not be stored.
        QTRY_COMPARE(tree->currentIndex(), node(window, m_fixture->first));
        // The keyboard timer must be stopped, or its later timeout would show the node that was
        // moved to.
        QVERIFY(!window->findChild<QTimer*>(QStringLiteral("KeyboardShowTimer"))->isActive());
        QVERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        // The typing is still on screen and still counts as unstored.
        QVERIFY(window->HasUnstoredChanges());
    }

    // The overview's new values reach the briefing on screen when the dialog closes;
    // values left as they were change nothing.
    void overviewChangeReachesTheShownBriefing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << QStringLiteral("江南新城") << true;
        QTest::newRow("unchanged") << QStringLiteral("滨江花园") << false;
    }

    void overviewChangeReachesTheShownBriefing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, changed);
        TFrmChild* window = open();
        click(window, m_fixture->first);
        QTimer fillIn;
        // The timer fires every 20 ms until the overview dialog is the active modal widget. It
        // sets the value in the row whose first column is the project name, then presses OK.
        connect(&fillIn, &QTimer::timeout, this, [typed] {
            auto* overview = qobject_cast<TFrmGcInfo*>(QApplication::activeModalWidget());
            if (!overview)
                return;
            QAbstractItemModel* grid = overview->cxTreeGcInfo()->model();
            for (int row = 0; row < grid->rowCount(); ++row) {
                if (grid->index(row, 0).data().toString() == QStringLiteral("工程名称"))
                    grid->setData(grid->index(row, 1), typed);
            }
            overview->BtnOKClick();
        });
        fillIn.start(20);
        // This call blocks in the dialog's event loop, which is where the timer fires.
        window->dxBarGcInfoClick();
        fillIn.stop();
        QCOMPARE(window->documentPane().frame().document()->bookmarkText(QStringLiteral("工程名称")), typed);
        // Writing back an unchanged value leaves the briefing unmodified.
        QCOMPARE(window->HasUnstoredChanges(), changed);
        // Stored as any change is, when the focus leaves the briefing.
        click(window, m_fixture->second);
        QCOMPARE(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("江南新城")), changed);
    }

    // The program's exit asks every window; a later No keeps the earlier windows as
    // they were, their briefings on screen.
    void laterNoKeepsTheDocumentOfAnEarlierYes()
    {
        TFrmChild* first = open();
        TFrmChild* second = open();
        click(first, m_fixture->first);
        click(second, m_fixture->second);
        m_prompter->queueQuestion(true);
        m_prompter->queueQuestion(false);
        // FormCloseQuery is what the program's exit calls for each window. The first window
        // answers Yes and the second No.
        QVERIFY(first->FormCloseQuery());
        QVERIFY(!second->FormCloseQuery());
        const QString temp = first->shownDocument().file();
        QVERIFY(first->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        QCOMPARE(first->documentPane().frame().DocumentPath(), temp);
        // The earlier Yes did not tear down the first window: its temporary file and shown
        // briefing remain.
        QVERIFY(QFile::exists(temp));
        QVERIFY(first->documentPane().isDocumentShown());
    }

    // A new blank briefing that cannot be added leaves the briefing shown before on
    // screen again.
    void failedNewBriefingShowsTheOldOneAgain()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Before");
        Connection other(m_fixture->project);
        // An insert trigger makes adding the new briefing fail.
        other.execute({QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON JdIndex "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                       {}});
        // The zero-delay shot runs inside the style dialog's modal loop. It picks the first style,
        // names the briefing and confirms.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<TFrmJDStyles*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->RGroupStyles->button(0)->setChecked(true);
            dialog->TxtName->setText(QStringLiteral("新交底"));
            dialog->BtnOKClick();
        });
        runCommand([window] { window->dxBarNewJDClick(); });
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        // The tree keeps its old shape, so no node for the failed briefing is left behind.
        QCOMPARE(ProjectFixture::shape(window), QStringLiteral("模板工程(模板安装交底 模板拆除交底) 其他"));
        QVERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        QVERIFY(window->documentPane().isDocumentShown());
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("Before")));
        // The typing was stored before the command went on, so nothing is left unstored after the
        // old briefing is shown again.
        QVERIFY(!window->HasUnstoredChanges()); // stored before the command went on
    }

    // Names deeper than the tree is wide: the tree scrolls sideways, and the tooltip
    // gives the whole name. For the index and the material tree alike.
    void deepTreesScrollAndShowTheWholeName_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::newRow("index") << QStringLiteral("cxDBTreeIndex");
        QTest::newRow("materials") << QStringLiteral("cxTreeMaterial");
    }

    void deepTreesScrollAndShowTheWholeName()
    {
        QFETCH(QString, tree);
        // The index tree reads JdIndex from the project file. The material tree reads Material
        // from the library database.
        const bool index = tree == QLatin1String("cxDBTreeIndex");
        const QString deepest = QStringLiteral("第十五层：钢筋混凝土框架结构主体工程模板支撑体系专项交底");
        {
            Connection database(index ? m_fixture->project : m_fixture->folder.paths().libraryDatabase());
            Recordset records(database);
            records.open(
                {index ? QStringLiteral("Select * From JdIndex") : QStringLiteral("Select * From Material"),
                 {}});
            // Each new folder becomes the parent of the next, giving a chain of 15 levels starting
            // from 0 at the top level. Only the deepest one gets the long name.
            qint64 parent = 0;
            for (int level = 1; level <= 15; ++level) {
                parent = DocumentRecords::appendFolder(
                    records, level == 15 ? deepest : QStringLiteral("第%1层").arg(level), parent);
            }
        }
        TFrmChild* window = open();
        auto* view = window->findChild<QTreeView*>(tree);
        QVERIFY(view->isVisible()); // the material tab is the one shown at start
        view->expandAll();
        auto* model = qobject_cast<RecordTreeModel*>(view->model());
        QModelIndex target;
        for (const QModelIndex& candidate : model->nodes()) {
            if (candidate.data().toString() == deepest)
                target = candidate;
        }
        QVERIFY(target.isValid());
        // The sideways scroll range is filled in after layout, so the test waits for it.
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
        const int needed = view->visualRect(target).left() + view->fontMetrics().horizontalAdvance(deepest);
        // The column must reach past the deepest name's indent plus its text width, less the
        // scroll offset, with 1 pixel of slack.
        QVERIFY2(view->columnWidth(0) + 1 >= needed - view->horizontalScrollBar()->value(),
                 qPrintable(QStringLiteral("%1 < %2").arg(view->columnWidth(0)).arg(needed)));

        view->scrollTo(target);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        const QRect cell = view->visualRect(target);
        // The point lies 30 pixels into the name, but never less than 5 from the viewport's left
        // edge, so it stays inside after scrolling right.
        const QPoint at(qMax(cell.left() + 30, 5), cell.center().y());
        QVERIFY(view->viewport()->rect().contains(at));
        // The tooltip event is sent directly, because moving the mouse would not raise it in a
        // test.
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), deepest);
        QToolTip::hideText();
    }

    // A project without folders or briefings says on its picture panel what to do first.
    void emptyProjectSaysWhatToDoFirst()
    {
        Connection project(m_fixture->project);
        // All rows are deleted before the window opens, so it starts with an empty tree.
        project.execute({QStringLiteral("DELETE FROM JdIndex"), {}});
        TFrmChild* window = open();
        QVERIFY(!window->documentPane().isDocumentShown());
        const auto* hint = window->findChild<QLabel*>(QStringLiteral("PanelHint"));
        QVERIFY(hint->isVisible());
        QVERIFY(hint->text().contains(QStringLiteral("新建文件夹")));
        QVERIFY(hint->text().contains(QStringLiteral("自动生成交底")));
        // The answer is queued for the name prompt of the add-folder command.
        m_prompter->queueName(true, QStringLiteral("钢筋工程"));
        window->dxBarAddDirClick();
        QVERIFY(hint->isHidden());
        m_prompter->queueQuestion(true);
        window->dxBarDelDocClick();
        // Deleting the only folder empties the tree again, and the hint comes back.
        QCOMPARE(window->indexTree()->model()->rowCount(), 0);
        QVERIFY(hint->isVisible());
    }

    void twoWindowsOnOneFile()
    {
        TFrmChild* first = open();
        TFrmChild* second = open();
        // Each window gets its own temporary number, so two windows on one project file never
        // share a temporary document.
        QVERIFY(first->TempNumber() != second->TempNumber());
        click(first, m_fixture->first);
        click(second, m_fixture->second);
        QVERIFY(first->documentPane().frame().DocumentPath() !=
                second->documentPane().frame().DocumentPath());
        QVERIFY(QFile::exists(first->documentPane().frame().DocumentPath()));
        QVERIFY(QFile::exists(second->documentPane().frame().DocumentPath()));
    }

    // A project opens again as its window was closed: the folders that were open and the
    // focused node; a focused briefing is shown again.
    void reopensAsItWasLeft()
    {
        const auto reopen = [this] {
            // The window is built here instead of through the fixture so it can be destroyed and
            // built again. Null is returned if loaded does not arrive within 5 seconds.
            auto window = std::make_unique<TFrmChild>(m_fixture->folder.paths());
            window->setLocation(ProjectLocation::ofFile(m_fixture->project));
            QSignalSpy loaded(window.get(), &TFrmChild::loaded);
            window->resize(1000, 700);
            window->show();
            return loaded.wait(5000) ? std::move(window) : nullptr;
        };
        const auto closeIt = [](std::unique_ptr<TFrmChild>& window) {
            // closeAgreed is called first so that close() succeeds here with no answer queued.
            window->closeAgreed();
            QVERIFY(window->close());
            window.reset();
        };
        auto window = reopen();
        QVERIFY(window);
        QVERIFY(!window->indexTree()->isExpanded(ProjectFixture::node(window.get(), m_fixture->folderId)));
        QVERIFY(!window->documentPane().isDocumentShown());
        // Clicking the nested briefing expands its folder, and that state is expected back after
        // reopening.
        click(window.get(), m_fixture->second); // opens every folder on the way
        closeIt(window);

        window = reopen();
        QVERIFY(window);
        QVERIFY(window->indexTree()->isExpanded(ProjectFixture::node(window.get(), m_fixture->folderId)));
        QCOMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window.get(), m_fixture->second));
        QTRY_VERIFY(window->documentPane().isDocumentShown());
        QCOMPARE(window->shownDocument().record()->id, m_fixture->second);

        // A folder focused and closed: so it opens again, with no briefing shown.
        const QModelIndex folder = ProjectFixture::node(window.get(), m_fixture->folderId);
        window->indexTree()->collapse(folder);
        // The folder becomes the focused node after it is collapsed, so the next reopen starts on
        // a closed folder.
        window->showIndexNode(folder);
        closeIt(window);
        window = reopen();
        QVERIFY(window);
        QVERIFY(!window->indexTree()->isExpanded(ProjectFixture::node(window.get(), m_fixture->folderId)));
        QCOMPARE(window->indexTree()->currentIndex(),
                 ProjectFixture::node(window.get(), m_fixture->folderId));
        QVERIFY(!window->documentPane().isDocumentShown());
        closeIt(window);
    }

    void newProjectAsksForItsOverview()
    {
        // The timer must be running before open(2), whose window asks for the overview while it
        // opens and blocks in that dialog.
        QTimer fillIn;
        connect(&fillIn, &QTimer::timeout, this, [] {
            auto* overview = qobject_cast<TFrmGcInfo*>(QApplication::activeModalWidget());
            if (!overview)
                return;
            QAbstractItemModel* grid = overview->cxTreeGcInfo()->model();
            for (int row = 0; row < grid->rowCount(); ++row) {
                if (grid->index(row, 0).data().toString() == QStringLiteral("施工单位"))
                    grid->setData(grid->index(row, 1), QStringLiteral("华东建设集团"));
            }
            overview->BtnOKClick();
        });
        fillIn.start(20);
        TFrmChild* window = open(2);
        fillIn.stop();
        QCOMPARE(window->projectFields().valueOf(QStringLiteral("施工单位")), QStringLiteral("华东建设集团"));
        click(window, m_fixture->first);
        // The value entered during opening is written into the first briefing's bookmarks.
        QCOMPARE(window->documentPane().frame().document()->bookmarkText(QStringLiteral("施工单位")),
                 QStringLiteral("华东建设集团"));
    }

    // The two columns fill the grid in the proportion of their widths 60 and 180.
    void overviewColumns()
    {
        Connection project(m_fixture->project);
        TFrmGcInfo overview(project);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        const QTableView* grid = overview.cxTreeGcInfo();
        const int name = grid->horizontalHeader()->sectionSize(0);
        const int value = grid->horizontalHeader()->sectionSize(1);
        QCOMPARE(name + value, grid->viewport()->width());
        // Widths of 60 and 180 mean the value column is three times the name column. The cross
        // product allows 2 pixels either way, so a name column of 100 passes with a value column
        // of 298 to 302.
        QVERIFY2(qAbs(name * 180 - value * 60) <= 120,
                 qPrintable(QStringLiteral("%1 : %2").arg(name).arg(value)));
    }

    void overviewKeepsOnlyStoredRows()
    {
        Connection project(m_fixture->project);
        {
            TFrmGcInfo overview(project);
            QAbstractItemModel* grid = overview.cxTreeGcInfo()->model();
            grid->setData(grid->index(0, 1), QStringLiteral("第一行"));
            // Moving the current index off row 0 stores that row before row 1 is edited.
            overview.cxTreeGcInfo()->setCurrentIndex(grid->index(1, 1)); // leaving the row stores it
            grid->setData(grid->index(1, 1), QStringLiteral("第二行"));
            // reject drops the row still being edited but keeps the row already stored.
            overview.reject(); // the row being edited is dropped
        }
        Recordset entries(project);
        entries.open(Statements::projectInfoAll());
        QCOMPARE(entries.valueAt(0, QStringLiteral("Value")).toString(), QStringLiteral("第一行"));
        QVERIFY(entries.valueAt(1, QStringLiteral("Value")).toString() != QStringLiteral("第二行"));
    }

    void brokenProjectFile()
    {
        QFile::remove(m_fixture->project);
        // The project file is replaced by plain text, so every query on it fails.
        QVERIFY(writeFile(m_fixture->project, "not a database"));
        TFrmChild* window = open();
        // The window still opens, with an empty tree and the query error reported.
        QCOMPARE(window->indexTree()->model()->rowCount(), 0);
        QVERIFY(m_prompter->messages().contains(QStringLiteral("系统提示|执行SQL查询操作失败，请检查！")));
        m_prompter->queueQuestion(true);
        // Closing asks the usual question, which the queued Yes answers.
        QVERIFY(window->close());
    }

    void unreadableBriefingIsReported()
    {
        Connection project(m_fixture->project);
        // The stored document is replaced by bytes that cannot be read as a Word file.
        project.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"),
                         {QByteArray("garbage"), m_fixture->first}});
        TFrmChild* window = open();
        click(window, m_fixture->first);
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        // The failed load leaves nothing in the frame.
        QVERIFY(window->documentPane().frame().DocumentPath().isEmpty());
        // The unreadable record is not written over when the focus leaves it.
        QCOMPARE(document(m_fixture->first), QByteArray("garbage"));
    }

private:
    // These helpers forward to the fixture, so the tests name only record ids and windows.
    TFrmChild* open(int tag = 0) { return m_fixture->open(tag); }
    QByteArray document(qint64 id) const { return m_fixture->document(id); }
    static void click(TFrmChild* window, qint64 id) { ProjectFixture::click(window, id); }
    static void type(TFrmChild* window, const char* text) { ProjectFixture::type(window, text); }
    static QModelIndex node(TFrmChild* window, qint64 id) { return ProjectFixture::node(window, id); }
};

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
