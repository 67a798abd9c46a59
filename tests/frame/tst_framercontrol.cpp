/*
 * Drives a TFramerControl as a user would, inside a real QMainWindow on the offscreen platform,
 * with a live document engine. initTestCase sets the engine's test profile and extracts the style
 * and material documents into a temporary folder. init and cleanup build and destroy a new window
 * and frame around each case, so no case sees another's document. Most cases open a fresh copy of
 * the style and send keys, mouse clicks or input-method events to the frame's DocumentView.
 * Because the engine handles input asynchronously, they wait with QTRY_ before checking the text,
 * selection, modified flag, page state or saved file.
 */
#include "common/AppError.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "frame/PageSetupDialog.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/Painted.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// What the view tells an input method, as the platform asks it.
bool acceptsInputMethod(QWidget* view)
{
    // Asks the view through the same query event a platform input method sends, so the result is
    // what the view itself answers for ImEnabled in its current state.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(view, &query);
    return query.value(Qt::ImEnabled).toBool();
}

} // namespace

// The frame as a person uses it: a real window on the offscreen platform.
class TestFramerControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Done before any case opens a document, so the engine is configured before it first
        // starts.
        useTestEngineProfile();
        QVERIFY(m_dir.isValid());
        // Every copyOfStyle call copies this file, so it must exist before the first case runs;
        // generationSteps inserts material.docx.
        extractStyle(path("style.docx"));
        extractMaterial(path("material.docx"));
    }

    void init()
    {
        // A new window for each case: cleanup destroys it, and the frame with it as its child, so
        // each case starts with an empty frame.
        m_window = std::make_unique<QMainWindow>();
        m_frame = new TFramerControl(m_window.get());
        m_window->setCentralWidget(m_frame);
        // This width is what pagesArePainted later narrows to 600 to see the fit-to-width zoom
        // fall.
        m_window->resize(900, 700);
        m_window->show();
        // Cases send keys and grab the viewport right after init, so the window must be exposed
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void typeAndSave()
    {
        // A fresh copy, so saving never touches the extracted style that the other cases copy.
        const QString file = copyOfStyle("typed.docx");
        m_frame->OpenDocument(file);
        QCOMPARE(m_frame->DocumentPath(), file);
        QVERIFY(!m_frame->DocumentModified());
        DocumentView* view = m_frame->view();
        view->setFocus();

        QTest::keyClicks(view, "Notes");
        QTest::keyClick(view, Qt::Key_Return);
        // Committing a string through QInputMethodEvent is how an input method delivers Chinese
        // text; keyClicks cannot produce it.
        QInputMethodEvent chinese;
        chinese.setCommitString(QStringLiteral("钢筋班组"));
        QApplication::sendEvent(view, &chinese);
        // QTRY waits for the engine to apply the input. The regular expression then checks that
        // Return split the two texts into separate paragraphs, with either line ending.
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("钢筋班组")));
        QVERIFY(QRegularExpression(QStringLiteral("Notes\\r?\\n钢筋班组"))
                    .match(m_frame->document()->text())
                    .hasMatch());
        QVERIFY(m_frame->DocumentModified());

        // Ctrl+S in the view saves to the opened path; the file is then read back as Word XML to
        // show that both texts reached the disk.
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!m_frame->DocumentModified());
        const QString saved = DocxReader::text(readFile(file));
        QVERIFY(saved.contains(QStringLiteral("Notes")));
        QVERIFY(saved.contains(QStringLiteral("钢筋班组")));
    }

    void pagesArePainted()
    {
        m_frame->OpenDocument(copyOfStyle("painted.docx"));
        DocumentView* view = m_frame->view();
        // More than 200 dark pixels in the grabbed viewport is taken as the sign that page content
        // was drawn.
        QTRY_VERIFY(darkPixels(view->viewport()->grab().toImage()) > 200);

        // Fit to width follows the window; hidden and shown again it still edits.
        const double zoom = view->zoom();
        // While fitting the width, a narrower window must lower the zoom; QTRY waits for the
        // resize to reach the view.
        m_window->resize(600, 700);
        QTRY_VERIFY(view->zoom() < zoom);
        // Hiding and showing the window again must leave the view both editable and painted, as
        // the checks below show.
        m_window->hide();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        view->setFocus();
        QTest::keyClicks(view, "ok");
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("ok")));
        QTRY_VERIFY(darkPixels(view->viewport()->grab().toImage()) > 200);
    }

    void mouseAndClipboard()
    {
        m_frame->OpenDocument(copyOfStyle("clipboard.docx"));
        DocumentView* view = m_frame->view();
        view->setFocus();
        // The engine may report an empty spot before the caret has its line (a header
        // is laid out first): wait for the caret's height.
        QTRY_VERIFY(view->caretRect().height() > 1);

        // A double click in the title selects a word of it.
        const QPoint inTitle = view->caretRect().center() + QPoint(view->caretRect().height(), 0);
        // Clicks one caret height to the right of the caret's centre, which lands inside the
        // title's line. The word the engine picks must be part of the title, whichever word it is.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, inTitle);
        QTRY_VERIFY(!selectedText().isEmpty());
        QVERIFY(QStringLiteral("施工技术交底记录").contains(selectedText()));

        // Home then Shift+End selects the whole first line, the title, and Ctrl+C must put exactly
        // that on the system clipboard.
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QTRY_COMPARE(selectedText(), QStringLiteral("施工技术交底记录"));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("施工技术交底记录"));

        QTest::keyClick(view, Qt::Key_End);
        QTRY_VERIFY(selectedText().isEmpty()); // keys reach the engine asynchronously
        // Pasted at the end of the title, the text must join it directly, with no paragraph break
        // between.
        QGuiApplication::clipboard()->setText(QStringLiteral("（第二版）"));
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("施工技术交底记录（第二版）")));
    }

    void editingKeysBeatApplicationShortcuts()
    {
        // The main window's Ctrl+X exits; inside the document it cuts.
        QAction exitAction(QStringLiteral("退出"), m_window.get());
        // A window-level Ctrl+X would normally fire on that key; the spy counting no triggers
        // shows the view took the key as cut instead.
        exitAction.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
        m_window->addAction(&exitAction);
        QSignalSpy exits(&exitAction, &QAction::triggered);
        m_frame->OpenDocument(copyOfStyle("cut.docx"));
        m_frame->view()->setFocus();
        QTest::keyClick(m_frame->view(), Qt::Key_End, Qt::ShiftModifier);
        QTRY_VERIFY(!selectedText().isEmpty());
        QTest::keyClick(m_frame->view(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(exits.size(), 0);
        // The cut title must leave the document and be the clipboard's text.
        QTRY_VERIFY(!m_frame->document()->text().contains(QStringLiteral("施工技术交底记录")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("施工技术交底记录"));
    }

    // What is cut comes back exactly where it is pasted: no paragraph more or less.
    void cutThenPaste_data()
    {
        QTest::addColumn<bool>("withParagraphEnd"); // Shift+Down rather than Shift+End
        QTest::addColumn<int>("target");            // Ctrl+End or Ctrl+Home
        QTest::addColumn<QStringList>("paragraphs");
        // Shift+End leaves Bravo's paragraph end behind, so an empty second paragraph stays;
        // pasted after Charlie day it gives Charlie dayBravo two.
        QTest::newRow("text, to the end")
            << false << int(Qt::Key_End) << QStringList{"Alpha", "", "Charlie dayBravo two"};
        // The same cut pasted at the very start joins the first paragraph as Bravo twoAlpha, and
        // the empty paragraph remains.
        QTest::newRow("text, to the start")
            << false << int(Qt::Key_Home) << QStringList{"Bravo twoAlpha", "", "Charlie day"};
        // Shift+Down also takes the paragraph end, so the whole paragraph moves before Alpha and
        // there are still three paragraphs.
        QTest::newRow("paragraph, to the start")
            << true << int(Qt::Key_Home) << QStringList{"Bravo two", "Alpha", "Charlie day"};
    }

    void cutThenPaste()
    {
        QFETCH(bool, withParagraphEnd);
        QFETCH(int, target);
        QFETCH(QStringList, paragraphs);
        const QString file = path("cutpaste.docx");
        QVERIFY(writeFile(file, {})); // an empty Word document
        m_frame->OpenDocument(file);
        DocumentView* view = m_frame->view();
        view->setFocus();
        // Return after the first two lines but not after Charlie day gives exactly three
        // paragraphs, with the caret at the end of the third.
        for (const char* line : {"Alpha", "Bravo two"}) {
            QTest::keyClicks(view, line);
            QTest::keyClick(view, Qt::Key_Return);
        }
        QTest::keyClicks(view, "Charlie day");
        QTRY_COMPARE(paragraphsOf(m_frame->document()->text()),
                     (QStringList{"Alpha", "Bravo two", "Charlie day"}));

        // Up then Home puts the caret at the start of the second paragraph, Bravo two.
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Home);
        if (withParagraphEnd)
            QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        else
            QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        // startsWith, because with Shift+Down the selection also carries the paragraph end.
        QTRY_VERIFY(selectedText().startsWith(QStringLiteral("Bravo two")));
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
        QTRY_VERIFY(!m_frame->document()->text().contains(QStringLiteral("Bravo")));
        // Pasting waits for the keys sent before it.
        QTest::keyClick(view, Qt::Key(target), Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("Bravo")));
        // Joining both lists compares the order and number of paragraphs at once, empty ones
        // included.
        QCOMPARE(paragraphsOf(m_frame->document()->text()).join(u'|'), paragraphs.join(u'|'));
    }

    // The zoom chosen in the frame's bar stays for the next document; beside it the
    // page being read and the number of pages, as the engine lays them out.
    void zoomAndPages()
    {
        // Both widgets are found by object name, so renaming them in the frame breaks this case.
        auto* zoomBox = m_frame->findChild<QComboBox*>(QStringLiteral("ZoomBox"));
        auto* pageState = m_frame->findChild<QLabel*>(QStringLiteral("PageState"));
        QVERIFY(zoomBox && pageState);
        QVERIFY(pageState->text().isEmpty());
        m_frame->OpenDocument(copyOfStyle("zoom-first.docx"));
        DocumentView* view = m_frame->view();
        QVERIFY(view->fitsWidth());
        // A newly opened document fits the width, and the box shows that zoom rounded to a whole
        // percent; for example, 0.873 is shown as 87%.
        QCOMPARE(zoomBox->currentText(), QStringLiteral("%1%").arg(qRound(view->zoom() * 100)));

        // Typed into the box.
        zoomBox->lineEdit()->selectAll();
        QTest::keyClicks(zoomBox->lineEdit(), "150");
        QTest::keyClick(zoomBox->lineEdit(), Qt::Key_Return);
        // Typing 150 and pressing Return sets the zoom to exactly 1.5 and turns fit-to-width off.
        QCOMPARE(view->zoom(), 1.5);
        QVERIFY(!view->fitsWidth());
        QCOMPARE(zoomBox->currentText(), QStringLiteral("150%"));

        const QString second = copyOfStyle("zoom-second.docx");
        // Opening another document in the same frame keeps the 150% that was typed instead of
        // going back to fit-to-width.
        m_frame->OpenDocument(second);
        QCOMPARE(view->zoom(), 1.5);
        QCOMPARE(zoomBox->currentText(), QStringLiteral("150%"));

        // As many pages as the engine prints.
        const QString pdf = path("zoom-second.pdf");
        // The engine's own PDF export gives the reference count. Without pdfinfo, pdfPageCount
        // returns 0 and the check below fails.
        m_frame->document()->exportPdf(pdf);
        const int pages = pdfPageCount(pdf);
        QVERIFY(pages >= 1);
        QCOMPARE(view->pageCount(), pages);
        QCOMPARE(pageState->text(), QStringLiteral("第 1 页，共 %1 页").arg(pages));

        // Two page breaks at the end make two pages more; the view follows the caret
        // there, to the last page.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Ctrl+Return inserts a page break, so two of them add two pages; typing end then leaves
        // the caret on the new last page, which the label reports.
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(view, "end");
        QTRY_COMPARE(view->pageCount(), pages + 2);
        QTRY_COMPARE(pageState->text(), QStringLiteral("第 %1 页，共 %1 页").arg(pages + 2));
        // Scrolled back to the top, as with the scroll bar.
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(pageState->text(), QStringLiteral("第 1 页，共 %1 页").arg(pages + 2));

        // Fit to width, chosen from the list.
        zoomBox->showPopup();
        QAbstractItemView* list = zoomBox->view();
        // The fit-to-width entry is located by its text in the box's list model.
        const QModelIndex fit = list->model()->index(zoomBox->findText(QStringLiteral("适合宽度")), 0);
        QTRY_VERIFY(list->isVisible());
        // Clicking the entry in the open popup chooses it as a user would; at this window width
        // the fitted zoom is below 1.5.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(fit).center());
        QVERIFY(view->fitsWidth());
        QVERIFY(view->zoom() < 1.5);
        QCOMPARE(zoomBox->currentText(), QStringLiteral("%1%").arg(qRound(view->zoom() * 100)));
        m_frame->CloseDocument();
        // Closing the document clears the page label.
        QVERIFY(pageState->text().isEmpty());
    }

    // Ctrl+F in the document opens the frame's find, read-only or not.
    void ctrlFOpensFind_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    void ctrlFOpensFind()
    {
        QFETCH(bool, readOnly);
        m_frame->OpenDocument(copyOfStyle("find.docx"));
        // Read-only is set after opening, and Ctrl+F must still reach the frame's find.
        m_frame->setReadOnly(readOnly);
        m_frame->view()->setFocus();
        QTest::keyClick(m_frame->view(), Qt::Key_F, Qt::ControlModifier);
        // Word's find box: it stays open beside the document.
        auto* find = m_frame->findChild<QDialog*>(QStringLiteral("FindReplaceDialog"));
        QVERIFY(find);
        // The dialog may exist before it is shown, so QTRY waits until it becomes visible.
        QTRY_VERIFY(find->isVisible());
        // Not modal, so the document keeps taking input while find is open.
        QVERIFY(!find->isModal());
        QCOMPARE(find->windowTitle(), QStringLiteral("查找"));
        find->close();
        // Opening and closing find must not change the document.
        QVERIFY(!m_frame->DocumentModified());
    }

    void officeDialogsNeverOpen_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("key"); // with Ctrl
        // A row either posts a dispatch command directly, with 0 as key, or has an empty command
        // and sends Ctrl plus its key.
        QTest::newRow("print preview") << QByteArray(".uno:PrintPreview") << 0;
        QTest::newRow("font dialog") << QByteArray(".uno:FontDialog") << 0;
        QTest::newRow("search dialog") << QByteArray(".uno:SearchDialog") << 0;
        QTest::newRow("page dialog") << QByteArray(".uno:PageDialog") << 0;
        QTest::newRow("table dialog") << QByteArray(".uno:InsertTable") << 0;
        QTest::newRow("quit") << QByteArray(".uno:Quit") << 0;
        QTest::newRow("Ctrl+P") << QByteArray() << int(Qt::Key_P);
        QTest::newRow("Ctrl+H") << QByteArray() << int(Qt::Key_H);
        QTest::newRow("Ctrl+F12") << QByteArray() << int(Qt::Key_F12);
    }

    void officeDialogsNeverOpen()
    {
        // Print preview would take the whole engine down; a dialog would wait for a
        // person who cannot see it. Neither the commands nor their keys get through.
        QFETCH(QByteArray, command);
        QFETCH(int, key);
        const QString file = copyOfStyle("dialogs.docx");
        m_frame->OpenDocument(file);
        DocumentView* view = m_frame->view();
        view->setFocus();
        if (!command.isEmpty())
            m_frame->document()->postCommand(command);
        else
            QTest::keyClick(view, Qt::Key(key), Qt::ControlModifier);
        // Typing and saving afterwards proves the engine still answers. If a hidden dialog were
        // waiting, the text would never appear and the QTRY would time out.
        QTest::keyClicks(view, "Edited");
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("Edited")));
        m_frame->SaveDocument();
        QVERIFY(DocxReader::text(readFile(file)).contains(QStringLiteral("Edited")));
    }

    void generationSteps()
    {
        m_frame->OpenDocument(copyOfStyle("generation.qdf"));
        // PrepareDocument succeeds with a document open; emptyFrame shows it returns false without
        // one.
        QVERIFY(m_frame->PrepareDocument(0, 1, 0));
        QVERIFY(m_frame->FieldCommand(QStringLiteral("主单元格"), {}, QStringLiteral("::GETMARK::")));
        QVERIFY(m_frame->InsertDocumentFile(path("material.docx"), 0));
        // The same field is filled twice, yet the saved text holds the value once (count 1), so a
        // repeated fill replaces its value instead of adding it.
        for (int pass = 0; pass < 2; ++pass)
            QVERIFY(m_frame->FieldCommand(QStringLiteral("工程名称"), QStringLiteral("滨江花园"),
                                          QStringLiteral(" ")));
        // An unknown bookmark and an unrecognised last argument each return false instead of
        // throwing.
        QVERIFY(
            !m_frame->FieldCommand(QStringLiteral("没有的书签"), QStringLiteral("x"), QStringLiteral(" ")));
        QVERIFY(
            !m_frame->FieldCommand(QStringLiteral("工程名称"), QStringLiteral("x"), QStringLiteral("other")));

        const QString result = path("Temp.JD");
        // Saved under another name and extension, it becomes the frame's path and counts as
        // unmodified.
        m_frame->SaveDocumentAs(result, 0);
        QCOMPARE(m_frame->DocumentPath(), result);
        QVERIFY(!m_frame->DocumentModified());
        const QByteArray saved = readFile(result);
        QCOMPARE(saved.left(2), QByteArray("PK")); // a .qdf style keeps its Word format
        const QString text = DocxReader::text(saved);
        QCOMPARE(text.count(QStringLiteral("滨江花园")), 1);
        // The inserted material's text is part of the saved document.
        QVERIFY(text.contains(QStringLiteral("模板安装技术交底")));
    }

    void pageSetupDialog()
    {
        const QString file = copyOfStyle("page.docx");
        m_frame->OpenDocument(file);
        // ShowDocumentDialog runs the dialog modally and blocks. The change is therefore made from
        // a zero-delay timer, which fires inside the dialog's event loop and finds it as the
        // active modal widget.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<PageSetupDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            PageSetup landscape = dialog->setup();
            // Landscape with width and height swapped, as a turned page has them.
            landscape.landscape = true;
            std::swap(landscape.width, landscape.height);
            dialog->setSetup(landscape);
            dialog->accept();
        });
        m_frame->ShowDocumentDialog(5);
        QVERIFY(m_frame->document()->pageSetup().landscape);
        QVERIFY(m_frame->DocumentModified());
        m_frame->SaveDocument();
        // The saved document.xml must record the landscape orientation attribute.
        QVERIFY(DocxReader::documentXml(readFile(file)).contains(QStringLiteral("w:orient=\"landscape\"")));
    }

    void emptyFrame()
    {
        // Closing twice on an empty frame must be harmless. Every call after that either returns
        // false or does nothing.
        m_frame->CloseDocument();
        m_frame->CloseDocument();
        QVERIFY(m_frame->DocumentPath().isEmpty());
        QVERIFY(!m_frame->DocumentModified());
        QVERIFY(!m_frame->PrepareDocument(0, 1, 0));
        QVERIFY(!m_frame->SetFrameMode(8));
        QVERIFY(!m_frame->FieldCommand(QStringLiteral("主单元格"), {}, QStringLiteral("::GETMARK::")));
        m_frame->SaveDocument();
        m_frame->ShowDocumentDialog(5);
        QTest::keyClicks(m_frame->view(), "x"); // typing into an empty frame does nothing

        // Menu bar and toolbar settings are kept without a document.
        m_frame->setMenubar(true);
        m_frame->setToolbars(false);
        QVERIFY(m_frame->Menubar());
        QVERIFY(!m_frame->Toolbars());
    }

    void failedOpenLeavesTheFrameEmpty()
    {
        // A good document is open first, so the failed open must also drop it instead of keeping
        // it.
        m_frame->OpenDocument(copyOfStyle("good.docx"));
        QFile bad(path("bad.dat"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a document\n");
        bad.close();
        QVERIFY_THROWS_EXCEPTION(AppError, m_frame->OpenDocument(path("bad.dat")));
        QVERIFY(m_frame->DocumentPath().isEmpty());
        // The view is left without any document, not just without a path.
        QVERIFY(m_frame->view()->document() == nullptr);
        // The frame stays usable: the good file opens again.
        m_frame->OpenDocument(path("good.docx"));
        QCOMPARE(m_frame->DocumentPath(), path("good.docx"));
    }

    void readOnlyFrame()
    {
        // The bar shows this hint word for word.
        const QString hint = QStringLiteral("素材在这里只读；要修改，请在右键菜单中选择“编辑素材”。");
        auto* bar = m_frame->findChild<QLabel*>(QStringLiteral("ReadOnlyBar"));
        QVERIFY(bar);
        // Set on an empty frame, it holds for the document opened next.
        m_frame->setReadOnly(true, hint);
        const QString file = copyOfStyle("readonly.docx");
        m_frame->OpenDocument(file);
        QVERIFY(m_frame->isReadOnly());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->text(), hint);
        DocumentView* view = m_frame->view();
        view->setFocus();
        // Waits until the engine reports a caret, so selection keys land in laid-out text.
        QTRY_VERIFY(!view->caretRect().isEmpty());
        const QString before = m_frame->document()->text();

        // Selecting and copying work.
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QTRY_COMPARE(selectedText(), QStringLiteral("施工技术交底记录"));
        // The clipboard is set to something else first, so the check after Ctrl+C shows the copy
        // really happened.
        QGuiApplication::clipboard()->setText(QStringLiteral("旧"));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("施工技术交底记录"));

        // Nothing that edits gets through, with the title still selected.
        QAction* bold = frameAction(".uno:Bold");
        QAction* undo = frameAction(".uno:Undo");
        // Bold and Undo are found by tooltip on the frame's toolbar and must be disabled.
        QVERIFY(!bold->isEnabled());
        QVERIFY(!undo->isEnabled());
        bold->trigger();
        QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_Backspace);
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClicks(view, "typed");
        QInputMethodEvent chinese;
        chinese.setCommitString(QStringLiteral("钢筋"));
        QApplication::sendEvent(view, &chinese);
        // In read-only mode the view also refuses input-method text.
        QVERIFY(!acceptsInputMethod(view));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        // Direct calls to paste and cut, not only their keys, must leave the document alone.
        view->paste();
        view->cut();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("施工技术交底记录"));

        // Keys reach the engine in order: once Home has dropped the selection, anything
        // sent before it has been handled too.
        QTest::keyClick(view, Qt::Key_Home);
        QTRY_VERIFY(selectedText().isEmpty());
        // Nothing sent above changed the text, and the document is still unmodified.
        QCOMPARE(m_frame->document()->text(), before);
        QVERIFY(!m_frame->DocumentModified());

        // Across closing and opening, until it is lifted.
        m_frame->CloseDocument();
        m_frame->OpenDocument(file);
        QVERIFY(!frameAction(".uno:Bold")->isEnabled());
        QVERIFY(bar->isVisible());
        // A call without a hint hides the bar; only setReadOnly(false) brings back Bold and input
        // methods.
        m_frame->setReadOnly(true);
        QVERIFY(bar->isHidden());
        m_frame->setReadOnly(false);
        QVERIFY(bar->isHidden());
        QVERIFY(frameAction(".uno:Bold")->isEnabled());
        QVERIFY(acceptsInputMethod(view));
        view->setFocus();
        QTest::keyClicks(view, "typed");
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("typed")));
        QVERIFY(m_frame->DocumentModified());
    }

    void twoFramesAtOnce()
    {
        // A second frame outside the main window; the unique_ptr deletes it when the case ends.
        auto* second = new TFramerControl;
        second->resize(500, 400);
        second->show();
        const std::unique_ptr<TFramerControl> owner(second);
        m_frame->OpenDocument(copyOfStyle("first.docx"));
        second->OpenDocument(copyOfStyle("second.docx"));
        second->view()->setFocus();
        QTest::keyClicks(second->view(), "second");
        QTRY_VERIFY(second->document()->text().contains(QStringLiteral("second")));
        QVERIFY(second->DocumentModified());
        QVERIFY(!m_frame->DocumentModified());
        // Typing in one frame must not reach the other frame's document.
        QVERIFY(!m_frame->document()->text().contains(QStringLiteral("second")));

        // Pasting reaches the frame it is pasted in, not the document opened last.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        m_frame->view()->setFocus();
        // With the first frame focused, Ctrl+V must paste there and not into the second frame.
        QTest::keyClick(m_frame->view(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(m_frame->document()->text().contains(QStringLiteral("pasted")));
        QVERIFY(!second->document()->text().contains(QStringLiteral("pasted")));
    }

private:
    // Joins a name onto the temporary folder; all test files live there.
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QString copyOfStyle(const char* name) const
    {
        const QString copy = path(name);
        // Removed first because QFile::copy does not overwrite; data-driven cases reuse the same
        // name, such as find.docx.
        QFile::remove(copy);
        QFile::copy(path("style.docx"), copy);
        return copy;
    }

    // Needs an open document; it reads the engine's current selection.
    QString selectedText() const { return m_frame->document()->selectedText(); }

    // What pdfinfo says; 0 when it cannot tell.
    static int pdfPageCount(const QString& pdf)
    {
        // Runs pdfinfo and reads the number from its Pages line. MultilineOption lets ^ match at
        // the start of each output line.
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        // Returns 0 when pdfinfo cannot start or does not finish within 30 seconds.
        if (!info.waitForFinished(30000))
            return 0;
        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(info.readAllStandardOutput()));
        return pages.hasMatch() ? pages.captured(1).toInt() : 0;
    }

    static QStringList paragraphsOf(const QString& text)
    {
        // Splits on LF or CRLF; an empty paragraph becomes an empty string.
        return text.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    }

    // The frame's toolbar command that sends this LibreOffice command.
    QAction* frameAction(const char* command) const
    {
        // Toolbar actions are matched by tooltip, looked up from the command name; only these two
        // commands are known here.
        static const QHash<QByteArray, QString> tips = {{".uno:Bold", QStringLiteral("加粗")},
                                                        {".uno:Undo", QStringLiteral("撤销")}};
        const auto* toolbar = m_frame->findChild<QToolBar*>(QStringLiteral("FrameToolBar"));
        for (QAction* action : toolbar->actions()) {
            if (action->toolTip() == tips.value(command))
                return action;
        }
        // qFatal aborts the whole test run, so an unknown command or a changed tooltip stops every
        // case.
        qFatal("no toolbar command %s", command);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by m_window as its central widget; cleanup deletes it, so this pointer is valid only
    // during a case.
    TFramerControl* m_frame = nullptr;
};

QTEST_MAIN(TestFramerControl)
#include "tst_framercontrol.moc"
