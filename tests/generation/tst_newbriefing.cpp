/*
 * Drives the project window's New briefing command and its style dialog, TFrmJDStyles, against a
 * fixture project and its style library. dxBarNewJDClick shows the dialog modally, so each test
 * first queues a zero-delay timer, through answerStyleDialog or by hand. The timer finds the
 * active modal dialog and fills it in; once the command returns, the test checks
 * NewBriefingResult, NewBriefingName, the tree and the stored document. Messages the code would
 * show go to m_prompter, whose recorded list the tests compare.
 */
#include "data/Connection.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "generation/JDStyles.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/ProjectWindowTest.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// A new blank briefing from a style, through the style dialog.
class TestNewBriefing : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        ProjectWindowTest::init();
        // Each test gets a freshly opened project window from the fixture.
        m_window = m_fixture->open();
    }

    void styleDialog()
    {
        // The three rows inserted share Tid 1 with the library's two existing styles, which gives
        // five.
        Connection library(m_fixture->folder.paths().libraryDatabase());
        // Five styles: column order and row order place them differently.
        for (const char* name : {"样式三", "样式四", "样式五"})
            library.execute({QStringLiteral("INSERT INTO Template (Name, Tid) VALUES (?, 1)"),
                             {QString::fromUtf8(name)}});
        TFrmJDStyles dialog(library);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("施工交底样式"));
        QCOMPARE(dialog.styleNames(),
                 (QStringList{"施工技术交底记录", "安全技术交底记录", "样式三", "样式四", "样式五"}));
        // The first style, id 0, is checked when the dialog opens.
        QCOMPARE(dialog.RGroupStyles->checkedId(), 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Two columns, filled column by column: the first three on the left, top down.
        const auto at = [&dialog](int id) { return dialog.RGroupStyles->button(id)->pos(); };
        // With five buttons in two columns, ids 0 to 2 fill the left column and 3 and 4 start the
        // right one at the top, so button 4 sits level with button 1.
        QCOMPARE(at(1).x(), at(0).x());
        QCOMPARE(at(2).x(), at(0).x());
        QVERIFY(at(0).y() < at(1).y() && at(1).y() < at(2).y());
        QVERIFY(at(3).x() > at(0).x());
        QCOMPARE(at(3).y(), at(0).y());
        QCOMPARE(at(4), QPoint(at(3).x(), at(1).y()));

        // A name made only of spaces and a tab counts as empty, so OK shows the message and the
        // dialog's result stays -1.
        dialog.TxtName->setText(QStringLiteral(" \t "));
        dialog.BtnOKClick();
        QCOMPARE(m_prompter->messages(),
                 QStringList{QStringLiteral("提示|\"交底名称\"不能为空，请输入后再试?")});
        QCOMPARE(dialog.result(), -1);
    }

    // The name box has the focus, Enter confirms, and the dialog stays on screen during
    // the pause before the briefing is shown.
    void typedNameAndEnter()
    {
        ProjectFixture::click(m_window, m_fixture->folderId);
        QString focused; // the object name of the widget with the focus as the dialog opens
        bool shownDuringPause = false;
        // The dialog is modal, so this zero-delay timer fires from inside its event loop, once it
        // is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<TFrmJDStyles*>(QApplication::activeModalWidget());
            if (!dialog || !QTest::qWaitForWindowExposed(dialog))
                return;
            QWidget* focus = dialog->focusWidget(); // what has the focus while it is active
            focused = focus ? focus->objectName() : QString();
            QTest::keyClicks(focus, QStringLiteral("Plan B"));
            // Runs in the pause that follows OK, when it comes while the dialog is up.
            QTimer::singleShot(0, dialog, [dialog, &shownDuringPause] {
                // QDialog's own result is asked because the dialog declares a result() of its own;
                // 0 there means it has not yet been accepted.
                shownDuringPause = dialog->isVisible() && dialog->QDialog::result() == 0;
            });
            QTest::keyClick(focus, Qt::Key_Return);
            if (dialog->isVisible())
                dialog->reject(); // Enter did not close it
        });
        // This returns only after the dialog is closed, either by Enter or by the reject above.
        m_window->dxBarNewJDClick();
        QCOMPARE(focused, QStringLiteral("TxtName"));
        // NewBriefingResult is 1 after an accepted dialog and -1 after a cancelled one, as
        // cancelled checks.
        QCOMPARE(m_window->NewBriefingResult, 1);
        QCOMPARE(m_window->NewBriefingName, QStringLiteral("Plan B"));
        QVERIFY(shownDuringPause);
        QCOMPARE(m_window->cxDBTreeIndex->currentIndex().data().toString(), QStringLiteral("Plan B"));
    }

    void noStyles()
    {
        Connection library(m_fixture->folder.paths().libraryDatabase());
        // Removing the Tid 1 rows leaves no style, and the dialog reports this as it is built,
        // before it is shown.
        library.execute({QStringLiteral("DELETE FROM Template WHERE Tid=1"), {}});
        TFrmJDStyles dialog(library);
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|没有找到\"交底样式\"无法新建。")});
        dialog.TxtName->setText(QStringLiteral("名称"));
        dialog.BtnOKClick(); // refused: no style is chosen
        QCOMPARE(dialog.result(), -1);
        // The refused OK adds a second message after the one from construction.
        QCOMPARE(m_prompter->messages().size(), 2);
    }

    void styleGoneBeforeOK()
    {
        Connection library(m_fixture->folder.paths().libraryDatabase());
        TFrmJDStyles dialog(library);
        // The styles are deleted after the dialog listed them, so OK finds the first style, which
        // is checked by default, gone and names it.
        library.execute({QStringLiteral("DELETE FROM Template"), {}});
        dialog.TxtName->setText(QStringLiteral("名称"));
        dialog.BtnOKClick();
        QCOMPARE(dialog.result(), -1);
        QCOMPARE(m_prompter->messages().last(),
                 QStringLiteral("提示|没有找到交底样式“施工技术交底记录”，无法新建。"));
    }

    void where_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("shape");
        // Both rows expect the same tree: the new briefing joins the folder after its briefings,
        // whether the folder or a briefing in it had the focus.
        QTest::newRow("folder") << "folder"
                                << "模板工程(模板安装交底 模板拆除交底 新交底) 其他";
        QTest::newRow("briefing") << "briefing"
                                  << "模板工程(模板安装交底 模板拆除交底 新交底) 其他";
    }

    void where()
    {
        QFETCH(QString, focused);
        QFETCH(QString, shape);
        const bool briefing = focused == QLatin1String("briefing");
        ProjectFixture::click(m_window, briefing ? m_fixture->first : m_fixture->folderId);
        if (briefing)
            ProjectFixture::type(m_window, "Edited"); // on screen and changed
        // The spaces around the name are trimmed, and button 1 picks the second style, whose title
        // the new document must contain.
        answerStyleDialog(QStringLiteral("  新交底 "), 1);
        m_window->dxBarNewJDClick();
        QCOMPARE(m_window->NewBriefingResult, 1);
        QCOMPARE(m_window->NewBriefingName, QStringLiteral("新交底"));
        QCOMPARE(ProjectFixture::shape(m_window), shape);
        QCOMPARE(m_window->cxDBTreeIndex->currentIndex().data().toString(), QStringLiteral("新交底"));
        QVERIFY(m_window->PanelImage->isHidden());
        // The briefing now shown is the new one, with its picture panel hidden and its 工程名称
        // bookmark filled.
        QCOMPARE(m_window->FramerOffice->document()->bookmarkText(QStringLiteral("工程名称")),
                 QStringLiteral("滨江花园"));

        // The new record holds the chosen style; the briefing shown before kept its edit.
        const qint64 id = newestId();
        const QString text = DocxReader::text(m_fixture->document(id));
        QVERIFY(text.contains(QStringLiteral("安全技术交底记录")));
        QVERIFY(!text.contains(QStringLiteral("Edited")));
        if (briefing)
            QVERIFY(
                DocxReader::text(m_fixture->document(m_fixture->first)).contains(QStringLiteral("Edited")));
    }

    void cancelled()
    {
        ProjectFixture::click(m_window, m_fixture->folderId);
        const QString before = ProjectFixture::shape(m_window);
        // An empty name with -1 cancels the dialog, and nothing in the tree may change.
        answerStyleDialog({}, -1);
        m_window->dxBarNewJDClick();
        QCOMPARE(m_window->NewBriefingResult, -1);
        QCOMPARE(ProjectFixture::shape(m_window), before);
    }

    void nothingFocused()
    {
        // With no tree item current, the command stops at a message before any dialog opens.
        m_window->cxDBTreeIndex->setCurrentIndex({});
        m_window->dxBarNewJDClick();
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("提示|请先新建文件夹，请输入后再试?")});
    }

    void styleNameWithQuotes()
    {
        Connection library(m_fixture->folder.paths().libraryDatabase());
        // Only the Name column changes, so the style's document still carries its old title;
        // finding that title in the new briefing shows the quoted name was looked up and used.
        library.execute({QStringLiteral("UPDATE Template SET Name=? WHERE Name=?"),
                         {QStringLiteral("\"甲\"型样式"), QStringLiteral("施工技术交底记录")}});
        ProjectFixture::click(m_window, m_fixture->folderId);
        answerStyleDialog(QStringLiteral("引号"), 0);
        m_window->dxBarNewJDClick();
        QCOMPARE(m_window->NewBriefingResult, 1);
        QVERIFY(
            DocxReader::text(m_fixture->document(newestId())).contains(QStringLiteral("施工技术交底记录")));
    }

private:
    // Answers the style dialog once it is up: a name and a style, then OK; or Cancel.
    void answerStyleDialog(const QString& name, int style)
    {
        // QVERIFY inside the lambda records a failure and returns from the lambda only, not from
        // the test.
        QTimer::singleShot(0, this, [name, style] {
            auto* dialog = qobject_cast<TFrmJDStyles*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (style < 0) {
                dialog->reject();
                return;
            }
            // style is a button id of RGroupStyles, the same ids styleDialog checks.
            dialog->RGroupStyles->button(style)->setChecked(true);
            dialog->TxtName->setText(name);
            dialog->BtnOKClick();
        });
    }

    qint64 newestId() const
    {
        // The highest ID in JdIndex is taken as the record just made; the result is 0 when the
        // table has no rows.
        Connection project(m_fixture->project);
        Recordset index(project);
        index.open({QStringLiteral("Select * From JdIndex"), {}});
        qint64 newest = 0;
        for (index.first(); !index.eof(); index.next())
            newest = qMax(newest, index.value(QStringLiteral("ID")).toLongLong());
        return newest;
    }

    TFrmChild* m_window = nullptr;
};

// QTEST_MAIN with widgets gives the QApplication that the dialogs and the window need.
QTEST_MAIN(TestNewBriefing)
#include "tst_newbriefing.moc"
