/*
 * Drives the frame's toolbar in a real main window over copies of a small Word file converted from
 * RTF, and checks that icons load, that the style, font, size and bold controls follow the caret
 * and the shown document, and that toolbar commands end up in the saved package. Each test opens a
 * fresh copy through openCopy, which records where the body's first line is; run performs a named
 * command, and savedHolds saves and reads one part back out of the zip. The window, frame and
 * prompter are rebuilt for each test in init and dropped in cleanup, while the fixture files are
 * written once into a temporary directory.
 */
#include "frame/CommandIcons.h"
#include "frame/DocumentView.h"
#include "frame/FindReplaceDialog.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "frame/TableGridPicker.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/ScriptedPrompter.h"
#include "support/WordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// Three paragraphs, each formatted one way all through.
QByteArray formattedDocument()
{
    // RTF sizes count half-points, so the box is expected to show \fs32 as 16, \fs24 as 12 and
    // \fs28 as 14. The stylesheet gives the first paragraph style s1, "heading 1", which the style
    // box shows by its localized name.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Mono;}}"
           "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 heading 1;}}\\f0\\uc1\n"
           "\\pard\\s1\\b\\fs32 Heading words\\par\n"
           "\\pard\\s0\\plain\\b\\fs24 Bold words\\par\n"
           "\\pard\\s0\\plain\\f1\\fs28 Mono words\\par\n"
           "\\pard\\s0\\plain\\fs24 Plain words\\par\n}";
}

// Decodes whatever bytes DocxReader::zipEntry returns for name as UTF-8.
QString entryText(const QByteArray& docx, const QString& name)
{
    return QString::fromUtf8(DocxReader::zipEntry(docx, name));
}

// Every part of the package whose name starts with prefix, joined.
QString partsText(const QByteArray& docx, const QString& prefix)
{
    QString text;
    // Only numbers 1 to 6 are tried: for the prefix "word/footer" this reads footer1.xml through
    // footer6.xml, so a seventh footer is never searched.
    for (int number = 1; number <= 6; ++number)
        text += entryText(docx, QStringLiteral("%1%2.xml").arg(prefix).arg(number));
    return text;
}

} // namespace

// The frame's toolbar in a real window over a real document: what it shows follows
// the caret, and what it inserts lands in the saved Word file.
class TestFrameToolbar : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests.
    void initTestCase()
    {
        // Set before any document is opened, so every test works under the same engine profile.
        useTestEngineProfile();
        QVERIFY(m_dir.isValid());
        // formatted.docx is the master that openCopy duplicates for each test, so no test edits
        // another's file.
        writeFile(path("formatted.docx"), WordFixtures::convert(formattedDocument()));
        // A plain 40 by 30 picture for the picture insert; the save is verified so a failed write
        // stops the run here rather than later in the insert.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(path("picture.png")));
    }

    void init()
    {
        // A new window for each test, so widths and toolbar state from one test never carry into
        // the next.
        m_window = std::make_unique<QMainWindow>();
        // The frame is a child of the window, so resetting the window in cleanup deletes it;
        // m_frame then points at nothing until the next init.
        m_frame = new TFramerControl(m_window.get());
        m_window->setCentralWidget(m_frame);
        m_window->resize(1024, 700);
        m_window->show();
        // Waiting until the window is exposed lets layout give the toolbar its real width before
        // the test measures anything.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_prompter = std::make_unique<ScriptedPrompter>();
    }

    void cleanup()
    {
        // The window, and with it the frame, goes before the prompter.
        m_window.reset();
        m_prompter.reset();
    }

    // Rows cover a command with its own picture, one with a shared picture, the table insert and
    // review tracking.
    void iconsComeFromTheEngine_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("own picture") << QByteArray(".uno:Bold");
        QTest::newRow("shared picture") << QByteArray(".uno:LeftPara");
        QTest::newRow("table") << QByteArray(".uno:InsertTable");
        QTest::newRow("review") << QByteArray(".uno:TrackChanges");
    }

    void iconsComeFromTheEngine()
    {
        QFETCH(QByteArray, command);
        // The installed icon set must be loaded and must hold a picture for this command before
        // the toolbar's action is checked.
        QVERIFY(!CommandIcons::installed().isEmpty());
        QVERIFY(!CommandIcons::installed().icon(command).isNull());
        QAction* action = frameAction(command);
        QVERIFY(!action->icon().isNull());
        // No command of the toolbar falls back to a text glyph while the pictures are there.
        for (QAction* shown : toolBar()->actions()) {
            // Separators and widget actions such as the combo boxes carry no icon of their own, so
            // only plain command actions are checked.
            if (!shown->isSeparator() && !qobject_cast<QWidgetAction*>(shown))
                QVERIFY2(!shown->icon().isNull(), qPrintable(shown->text()));
        }
    }

    void withoutTheArchiveThereAreNoIcons()
    {
        // A path with no file behind it must give an empty icon set rather than fail.
        const CommandIcons missing(path("no-such-archive.zip"));
        QVERIFY(missing.isEmpty());
        QVERIFY(missing.icon(".uno:Bold").isNull());
        // A file with a .zip name whose content is not a valid archive must also yield null icons.
        writeFile(path("broken.zip"), QByteArray("PK\x03\x04 not really a zip"));
        QVERIFY(CommandIcons(path("broken.zip")).icon(".uno:Bold").isNull());
    }

    void stateFollowsTheCaret_data()
    {
        QTest::addColumn<int>("paragraph");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("size");
        // Each row gives the paragraph index to reach and the bold state, style, font and size the
        // toolbar must then show.
        QTest::newRow("heading") << 0 << true << QStringLiteral("标题 1")
                                 << QStringLiteral("Liberation Serif") << QStringLiteral("16");
        QTest::newRow("bold") << 1 << true << QStringLiteral("正文") << QStringLiteral("Liberation Serif")
                              << QStringLiteral("12");
        QTest::newRow("font") << 2 << false << QStringLiteral("正文") << QStringLiteral("Liberation Mono")
                              << QStringLiteral("14");
        QTest::newRow("plain") << 3 << false << QStringLiteral("正文") << QStringLiteral("Liberation Serif")
                               << QStringLiteral("12");
    }

    void stateFollowsTheCaret()
    {
        QFETCH(int, paragraph);
        QFETCH(bool, bold);
        QFETCH(QString, style);
        QFETCH(QString, font);
        QFETCH(QString, size);
        // The same file name is reused for every row; openCopy removes the old copy first.
        openCopy("state.docx");
        // Right after loading the boxes show the first paragraph, before any click.
        QTRY_COMPARE(box("FontBox")->currentText(), QStringLiteral("Liberation Serif"));
        QTRY_COMPARE(box("StyleBox")->currentText(), QStringLiteral("标题 1"));
        DocumentView* view = m_frame->view();
        view->setFocus();
        // Ctrl+Home puts the caret at the start of the document; then one Down per paragraph
        // index, e.g. 2 presses to reach "Mono words".
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        for (int down = 0; down < paragraph; ++down)
            QTest::keyClick(view, Qt::Key_Down);
        // End moves the caret to the end of the line it has reached, inside that paragraph's text.
        QTest::keyClick(view, Qt::Key_End);
        QTRY_COMPARE(box("FontBox")->currentText(), font);
        QTRY_COMPARE(box("SizeBox")->currentText(), size);
        QTRY_COMPARE(box("StyleBox")->currentText(), style);
        QTRY_COMPARE(frameAction(".uno:Bold")->isChecked(), bold);
    }

    void styleBoxAppliesAStyle()
    {
        openCopy("style.docx");
        QComboBox* styles = box("StyleBox");
        // More than three entries means the document's styles were loaded into the box, not just a
        // fixed few.
        QVERIFY(styles->count() > 3);
        const int heading = styles->findText(QStringLiteral("标题 2"));
        QVERIFY(heading >= 0);
        DocumentView* view = m_frame->view();
        view->setFocus();
        // Ctrl+End puts the caret in the last paragraph, so the chosen style applies there.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice; the test
        // emits it itself to stand for the user's pick.
        styles->setCurrentIndex(heading);
        emit styles->activated(heading);
        QTRY_COMPARE(styles->currentText(), QStringLiteral("标题 2"));
        QString xml;
        // "Heading2" is the style id the saved document.xml must name; on failure the last 2000
        // characters are printed, and saving is retried for up to 10 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(
            savedHolds(QStringLiteral("word/document.xml"), {QStringLiteral("Heading2")}, &xml),
            qPrintable(xml.right(2000)), 10000);
    }

    void insertsLandInTheDocument_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("part");      // a part name, or a prefix of numbered parts
        QTest::addColumn<QStringList>("holds"); // what that part then holds
        // The table row expects the "Cell" text that run types into the new table's first cell.
        QTest::newRow("table") << "table"
                               << "word/document.xml" << QStringList{"<w:tbl>", "<w:gridCol", "Cell"};
        QTest::newRow("picture") << "picture"
                                 << "word/document.xml" << QStringList{"<w:drawing>", "r:embed"};
        QTest::newRow("page number") << "page number"
                                     << "word/footer" << QStringList{"PAGE", "NUMPAGES", "第", "共"};
        QTest::newRow("header") << "header"
                                << "word/header" << QStringList{"Header words"};
        QTest::newRow("comment") << "comment"
                                 << "word/comments.xml" << QStringList{"注意安全", "Inspector"};
        QTest::newRow("tracked insertion")
            << "track"
            << "word/document.xml" << QStringList{"<w:ins ", "w:author=\"Inspector\"", "Added"};
        QTest::newRow("find and replace")
            << "replace"
            << "word/document.xml" << QStringList{"Heading phrases", "Bold phrases"};
    }

    void insertsLandInTheDocument()
    {
        QFETCH(QString, command);
        QFETCH(QString, part);
        QFETCH(QStringList, holds);
        // Set before the document opens, so comments and tracked changes carry this author, which
        // the rows then look for.
        OfficeDocument::setAuthorName(QStringLiteral("Inspector"));
        openCopy("insert.docx");
        DocumentView* view = m_frame->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Waits until the caret has moved below the first body line; its top is kept in m_endTop,
        // which run compares against for the table and header commands.
        QTRY_VERIFY(view->caretRect().top() > m_bodyTop);
        m_endTop = view->caretRect().top();
        run(command);

        QString text;
        QTRY_VERIFY2_WITH_TIMEOUT(savedHolds(part, holds, &text), qPrintable(text.right(600)), 10000);
        // A picture must also be stored as a media part in the package, not only referenced from
        // document.xml.
        if (command == QLatin1String("picture"))
            QVERIFY(
                !DocxReader::zipEntry(readFile(m_file), QStringLiteral("word/media/image1.png")).isNull());
        // Checks the prompter reports nothing left unanswered after the command.
        QCOMPARE(m_prompter->unanswered(), 0);
    }

    // Tab in a table goes to the next cell, as in Word; the focus stays in the document.
    void tabMovesToTheNextCell()
    {
        openCopy("cells.docx");
        DocumentView* view = m_frame->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(view->caretRect().top() > m_bodyTop);
        m_endTop = view->caretRect().top();
        // The table command leaves the caret in the first cell after typing "Cell" there.
        run(QStringLiteral("table")); // types "Cell" into the first cell
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClicks(view, "Next");
        // Tab must be handled inside the document, not move focus to another widget.
        QVERIFY(view->hasFocus());
        // "Next" in a cell after the one that holds "Cell".
        const auto nextCell = [](const QString& xml) {
            // Finds "Cell", then the first cell end after it, and needs "Next" after that end;
            // were "Next" typed into the same cell, it would come before that </w:tc> and the
            // check would fail.
            const qsizetype cell = xml.indexOf(QLatin1String(">Cell<"));
            const qsizetype end = cell < 0 ? -1 : xml.indexOf(QLatin1String("</w:tc>"), cell);
            return end >= 0 && xml.indexOf(QLatin1String(">Next<"), end) > end;
        };
        QString xml;
        // An empty holds list makes savedHolds true once saved, so only nextCell decides.
        QTRY_VERIFY2_WITH_TIMEOUT(savedHolds(QStringLiteral("word/document.xml"), {}, &xml) && nextCell(xml),
                                  qPrintable(xml.right(1500)), 10000);
    }

    // A second page number is not put beside the first: the footers stay as they were
    // and the user is told why nothing happened.
    void pageNumberGoesInOnce()
    {
        openCopy("twice.docx");
        run(QStringLiteral("page number"));
        QString once;
        // The first page number must already be in the saved footers, without retrying.
        QVERIFY2(savedHolds(QStringLiteral("word/footer"), {QStringLiteral("NUMPAGES")}, &once),
                 qPrintable(once.right(600)));
        run(QStringLiteral("page number"));
        // The second attempt must produce exactly this one message, in the prompter's joined form,
        // and nothing else.
        QCOMPARE(m_prompter->messages(), QStringList{QStringLiteral("插入页码|每一页的页脚中已有页码。")});
        QString twice;
        QVERIFY(savedHolds(QStringLiteral("word/footer"), {}, &twice));
        // The footers after the second attempt must match the first save's text exactly.
        QCOMPARE(twice, once);
        QCOMPARE(m_prompter->unanswered(), 0);
    }

    // A comment shows beside the page, as Word shows it (the engine leaves that to the
    // view), by the text it belongs to.
    void commentShowsBesideThePage()
    {
        openCopy("noted.docx");
        DocumentView* view = m_frame->view();
        view->setFocus();
        // No note is painted before a comment exists.
        QCOMPARE(noteTop(), -1);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(view->caretRect().top() > m_bodyTop);
        const int line = view->caretRect().top();
        // Queues the answer the comment command will ask for, with the comment text.
        m_prompter->queueName(true, QStringLiteral("注意安全"));
        frameAction(".uno:InsertAnnotation")->trigger();
        QTRY_VERIFY(noteTop() >= 0);
        // Down by the last paragraphs, not at the top of the page.
        QVERIFY2(noteTop() > m_bodyTop + 40, qPrintable(QStringLiteral("%1 %2").arg(noteTop()).arg(line)));
        QCOMPARE(m_prompter->unanswered(), 0);
    }

    // A tracked deletion is gone from printed pages unless the marks are asked for, and
    // the view shows its marks again after the export.
    void pdfLeavesOutChangeMarks_data()
    {
        QTest::addColumn<bool>("withMarks");
        QTest::newRow("without marks") << false;
        QTest::newRow("with marks") << true;
    }

    void pdfLeavesOutChangeMarks()
    {
        QFETCH(bool, withMarks);
        openCopy("marks.docx");
        DocumentView* view = m_frame->view();
        view->setFocus();
        // Tracking must be on before the delete, so the deletion is recorded as a change and not
        // removed outright.
        frameAction(".uno:TrackChanges")->trigger();
        QTRY_VERIFY(frameAction(".uno:TrackChanges")->isChecked());
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Shift+Home from the document end selects the whole last paragraph, "Plain words".
        QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
        QTRY_COMPARE(m_frame->document()->selectedText(), QStringLiteral("Plain words"));
        QTest::keyClick(view, Qt::Key_Delete);
        // An empty selection shows the delete has been carried out.
        QTRY_VERIFY(m_frame->document()->selectedText().isEmpty());
        const QString pdf = path(withMarks ? "with-marks.pdf" : "without-marks.pdf");
        m_frame->document()->exportPdf(pdf, withMarks ? OfficeDocument::ChangeMarks::Shown
                                                      : OfficeDocument::ChangeMarks::Hidden);
        // With hidden marks the deleted paragraph must be absent from the PDF text; with shown
        // marks it must be present.
        QCOMPARE(pdfText(pdf).contains(QStringLiteral("Plain words")), withMarks);
        // Untouched text prints either way, which shows the PDF had text at all.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("Mono words")));
        // After exporting with hidden marks the view shows the change marks again.
        QVERIFY(m_frame->document()->changeMarksShown());
    }

    void readOnlyKeepsTheEditingCommandsAway()
    {
        openCopy("readonly.docx");
        // The file's bytes before read-only is set, to prove nothing is written afterwards.
        const QByteArray before = readFile(m_file);
        m_frame->setReadOnly(true);
        // Each of these editing commands must be disabled once read-only is set.
        for (const char* command : {".uno:InsertTable", ".uno:InsertGraphic", ".uno:TrackChanges",
                                    ".uno:InsertAnnotation", ".uno:FormatPaintbrush"})
            QVERIFY2(!frameAction(command)->isEnabled(), command);
        QVERIFY(!box("StyleBox")->isEnabled());
        // Searching does not edit, so it stays available.
        QVERIFY(frameAction(".uno:SearchDialog")->isEnabled());
        QVERIFY(!m_frame->DocumentModified());
        QCOMPARE(readFile(m_file), before);
    }

    void findSaysWhenNothingIsFound()
    {
        openCopy("find.docx");
        // Ctrl+H on the view opens the find and replace dialog.
        QTest::keyClick(m_frame->view(), Qt::Key_H, Qt::ControlModifier);
        auto* dialog = m_frame->findChild<FindReplaceDialog*>(QStringLiteral("FindReplaceDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("查找和替换"));
        dialog->findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("不存在的词"));
        dialog->findChild<QPushButton*>(QStringLiteral("FindNext"))->click();
        // The dialog reports a failed search in its result label with the searched words quoted.
        QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("SearchResult"))->text(),
                     QStringLiteral("找不到“不存在的词”。"));
        QVERIFY(!m_frame->DocumentModified());
    }

    void searchArguments_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("holds");
        // Each row names the action and case setting and a JSON fragment the built arguments must
        // hold; the values are taken as they stand.
        QTest::newRow("find") << int(FindReplaceDialog::Action::FindNext) << false
                              << R"("SearchItem.Command":{"type":"long","value":0})";
        QTest::newRow("replace") << int(FindReplaceDialog::Action::Replace) << false
                                 << R"("SearchItem.Command":{"type":"long","value":2})";
        QTest::newRow("replace all") << int(FindReplaceDialog::Action::ReplaceAll) << false
                                     << R"("SearchItem.Command":{"type":"long","value":3})";
        QTest::newRow("ignoring case") << int(FindReplaceDialog::Action::FindNext) << false
                                       << R"("SearchItem.TransliterateFlags":{"type":"long","value":2304})";
        QTest::newRow("matching case") << int(FindReplaceDialog::Action::FindNext) << true
                                       << R"("SearchItem.TransliterateFlags":{"type":"long","value":2048})";
    }

    void searchArguments()
    {
        QFETCH(int, action);
        QFETCH(bool, matchCase);
        QFETCH(QString, holds);
        // searchArguments is static, so these rows need no open document.
        const QByteArray arguments = FindReplaceDialog::searchArguments(
            QStringLiteral("钢筋"), QStringLiteral("箍筋"), matchCase, FindReplaceDialog::Action(action));
        QVERIFY2(arguments.contains(holds.toUtf8()), arguments.constData());
        // The search text must appear in the arguments as UTF-8.
        QVERIFY(arguments.contains(QStringLiteral("钢筋").toUtf8()));
    }

    void tablePickerMarksWhatTheMouseIsOver()
    {
        TableGridPicker picker;
        // Sized to its hint so the cell centres fall inside the widget.
        picker.resize(picker.sizeHint());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QList<std::pair<int, int>> picked;
        connect(&picker, &TableGridPicker::picked, this, [&](int rows, int columns) {
            picked.append({rows, columns});
        });
        // A move event with no button pressed, sent straight to the picker, hovers the cell at row
        // 3, column 4.
        QMouseEvent move(QEvent::MouseMove, picker.cellCentre(3, 4),
                         picker.mapToGlobal(picker.cellCentre(3, 4)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&picker, &move);
        QTRY_COMPARE(picker.rows(), 3);
        QCOMPARE(picker.columns(), 4);
        QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.cellCentre(3, 4));
        // The click at (1, 1) lands in the margin, so picked must hold only the one pair from the
        // first click.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(1, 1)); // the margin picks nothing
        QCOMPARE(picked, (QList<std::pair<int, int>>{{3, 4}}));
    }

    // What does not fit is behind the toolbar's chevron, in its menu: commands with a
    // menu of their own as submenus that work from there. A project window on a
    // 1024-pixel screen leaves the frame about 700 pixels.
    void everyCommandIsInReachInNarrowWindows_data()
    {
        // Rows give the window width and whether the toolbar must overflow at that width.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("1024") << 1024 << false;
        QTest::newRow("700") << 700 << true;
        QTest::newRow("500") << 500 << true;
    }

    void everyCommandIsInReachInNarrowWindows()
    {
        QFETCH(int, width);
        QFETCH(bool, overflows);
        // Resized before the document opens, so the toolbar lays out at this width.
        m_window->resize(width, 700);
        openCopy("narrow.docx");
        QToolBar* bar = toolBar();
        // The bar must shrink to the window rather than push past it.
        QTRY_VERIFY(bar->width() <= width);
        // Under 60 pixels means the bar stays one row and does not wrap.
        QVERIFY(bar->height() < 60);
        // The last action's widget is hidden exactly when the row expects overflow.
        QTRY_COMPARE(!bar->widgetForAction(bar->actions().last())->isVisible(), overflows);
        const QList<QAction*> overflow = overflowMenu()->actions();
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            // Each command is either shown in the bar or, if hidden, a plain action in the
            // overflow menu.
            const bool shown = bar->widgetForAction(action)->isVisible();
            // A widget cannot sit in the bar and in the menu: only actions go there.
            QVERIFY2(shown || (overflow.contains(action) && !qobject_cast<QWidgetAction*>(action)),
                     qPrintable(action->toolTip()));
        }
        if (!overflows)
            return;

        // The review menu and the page number from behind the chevron.
        for (const char* entry : {"ReviewCommands", "HeaderFooterCommands"}) {
            // Both menu commands must be behind the chevron, enabled and carry their submenu.
            QVERIFY2(overflow.contains(frameAction(entry)), entry);
            QVERIFY(frameAction(entry)->isEnabled());
            QVERIFY(frameAction(entry)->menu());
        }
        const QList<QAction*> review = frameAction("ReviewCommands")->menu()->actions();
        QVERIFY(review.contains(frameAction(".uno:TrackChanges")));
        QVERIFY(review.contains(frameAction(".uno:AcceptAllTrackedChanges")));
        const QList<QAction*> headerFooter = frameAction("HeaderFooterCommands")->menu()->actions();
        QAction* pageNumber = frameAction(".uno:InsertPageNumberField");
        QVERIFY(headerFooter.contains(pageNumber));
        // Triggering the page number from inside the submenu must still reach the document.
        pageNumber->trigger();
        QString footer;
        QTRY_VERIFY2_WITH_TIMEOUT(
            savedHolds(QStringLiteral("word/footer"), {QStringLiteral("NUMPAGES")}, &footer),
            qPrintable(footer.right(600)), 10000);
        QCOMPARE(m_prompter->unanswered(), 0);
    }

    // The font box shows long font names whole, and at 1366 pixels the whole toolbar
    // still fits.
    void fontBoxFitsLongNames()
    {
        // At 1366 pixels every toolbar command must show without the chevron.
        m_window->resize(1366, 700);
        QToolBar* bar = toolBar();
        QTRY_VERIFY(bar->width() > 1200);
        auto* font = box("FontBox");
        for (const QString& name : {QStringLiteral("方正小标宋简体"), QStringLiteral("Noto Sans CJK SC")}) {
            font->setEditText(name);
            const QLineEdit* edit = font->lineEdit();
            // The line edit keeps two pixels free on each side.
            QVERIFY2(edit->fontMetrics().horizontalAdvance(name) <= edit->width() - 4, qPrintable(name));
        }
        for (QAction* action : bar->actions()) {
            if (!action->isSeparator())
                QVERIFY2(bar->widgetForAction(action)->isVisible(), qPrintable(action->toolTip()));
        }
    }

    // A document shown next starts from what the engine said of it, never from the
    // previous document's caret.
    void stateFollowsTheDocument()
    {
        openCopy("first.docx");
        QTRY_COMPARE(box("StyleBox")->currentText(), QStringLiteral("标题 1"));
        QTRY_VERIFY(frameAction(".uno:Bold")->isChecked());
        QTRY_COMPARE(box("SizeBox")->currentText(), QStringLiteral("16"));
        // takeDocument hands the loaded document to the test, which keeps it to show again later.
        std::unique_ptr<OfficeDocument> first = m_frame->takeDocument();
        QVERIFY(first);

        m_file = path("plain.docx");
        // \fs20 is 10 points in half-points, so the size box must come to show "10".
        writeFile(m_file, WordFixtures::convert("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Mono;}}"
                                                "\\f0\\fs20 Plain words\\par}"));
        m_frame->OpenDocument(m_file);
        // Before the engine says anything of the new document, nothing of the old shows.
        QCOMPARE(box("StyleBox")->currentText(), QString());
        QCOMPARE(box("SizeBox")->currentText(), QString());
        QCOMPARE(box("FontBox")->currentText(), QString());
        QVERIFY(!frameAction(".uno:Bold")->isChecked());
        QTRY_COMPARE(box("SizeBox")->currentText(), QStringLiteral("10"));
        QTRY_COMPARE(box("FontBox")->currentText(), QStringLiteral("Liberation Mono"));

        // A document loaded before shows its own state at once.
        m_frame->showLoaded(std::move(first));
        QCOMPARE(box("StyleBox")->currentText(), QStringLiteral("标题 1"));
        QCOMPARE(box("SizeBox")->currentText(), QStringLiteral("16"));
        QVERIFY(frameAction(".uno:Bold")->isChecked());
    }

private:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    void openCopy(const char* name)
    {
        m_file = path(name);
        // QFile::copy fails when the target exists, so any copy left by an earlier row is removed
        // first.
        QFile::remove(m_file);
        QVERIFY(QFile::copy(path("formatted.docx"), m_file));
        m_frame->OpenDocument(m_file);
        // The caret starts on the body's first line, once the engine has said where.
        QTRY_VERIFY(m_frame->view()->caretRect().height() > 1);
        m_bodyTop = m_frame->view()->caretRect().top();
    }

    void run(const QString& command)
    {
        // Chooses the actions for a command name; a name not listed here does nothing.
        if (command == QLatin1String("table")) {
            auto* picker = m_frame->findChild<TableGridPicker*>(QStringLiteral("TableGridPicker"));
            QVERIFY(picker);
            // Emitting picked(2, 3) stands for the user choosing 2 rows and 3 columns in the
            // picker.
            emit picker->picked(2, 3);
            // Keys go to the engine by another queue than commands: wait for the caret
            // to move into the new table before typing.
            QTRY_VERIFY(m_frame->view()->caretRect().top() > m_endTop);
            QTest::keyClicks(m_frame->view(), "Cell");
        } else if (command == QLatin1String("picture")) {
            m_prompter->queueFile(path("picture.png"));
            frameAction(".uno:InsertGraphic")->trigger();
        } else if (command == QLatin1String("page number")) {
            frameAction(".uno:InsertPageNumberField")->trigger();
        } else if (command == QLatin1String("header")) {
            frameAction(".uno:InsertPageHeader")->trigger();
            // Waits until the caret is above the body's end, in the header, before typing.
            QTRY_VERIFY(m_frame->view()->caretRect().top() < m_endTop); // up in the header
            QTest::keyClicks(m_frame->view(), "Header words");
        } else if (command == QLatin1String("comment")) {
            m_prompter->queueName(true, QStringLiteral("注意安全"));
            frameAction(".uno:InsertAnnotation")->trigger();
        } else if (command == QLatin1String("track")) {
            frameAction(".uno:TrackChanges")->trigger();
            QTRY_VERIFY(frameAction(".uno:TrackChanges")->isChecked());
            QTest::keyClicks(m_frame->view(), "Added");
        } else if (command == QLatin1String("replace")) {
            QTest::keyClick(m_frame->view(), Qt::Key_H, Qt::ControlModifier);
            auto* dialog = m_frame->findChild<FindReplaceDialog*>(QStringLiteral("FindReplaceDialog"));
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("words"));
            dialog->findChild<QLineEdit*>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("phrases"));
            dialog->findChild<QPushButton*>(QStringLiteral("ReplaceAll"))->click();
        }
    }

    // The first row of the view where a comment's note is painted; -1 for none.
    int noteTop() const
    {
        // Grabs the view's pixels and scans rows top down, returning the first row holding a pixel
        // of exactly this colour.
        const QImage image = m_frame->view()->viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 249, 196))
                    return y;
            }
        }
        return -1;
    }

    // Saves the document and looks whether the part (or the numbered parts that start
    // so) holds every text; the part's text is left in text.
    bool savedHolds(const QString& part, const QStringList& holds, QString* text) const
    {
        // Saves on every call, so each retry of a QTRY check reads a fresh save.
        m_frame->SaveDocument();
        const QByteArray saved = readFile(m_file);
        *text = part.endsWith(QLatin1String(".xml")) ? entryText(saved, part) : partsText(saved, part);
        // An empty holds list is always true, so the call then only saves and fills text.
        return std::all_of(holds.cbegin(), holds.cend(),
                           [&](const QString& held) { return text->contains(held); });
    }

    static QString pdfText(const QString& pdf)
    {
        QProcess text;
        // pdftotext writes the text to standard output when given "-"; a run past 30 seconds
        // yields an empty string, so any contains check fails.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        return text.waitForFinished(30000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
    }

    QToolBar* toolBar() const { return m_frame->findChild<QToolBar*>(QStringLiteral("FrameToolBar")); }

    // The menu behind the toolbar's chevron, which holds what does not fit.
    QMenu* overflowMenu() const
    {
        // qt_toolbar_ext_button is the object name Qt gives a toolbar's extension button.
        auto* chevron = toolBar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        // qFatal ends the whole run, not just the current test.
        if (!chevron || !chevron->menu())
            qFatal("no overflow menu");
        return chevron->menu();
    }

    QComboBox* box(const char* name) const
    {
        auto* found = m_frame->findChild<QComboBox*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no box %s", name);
        return found;
    }

    QAction* frameAction(const char* command) const
    {
        // Actions are found by object name, which for command actions is the command string, e.g.
        // ".uno:Bold".
        auto* action = m_frame->findChild<QAction*>(QString::fromLatin1(command));
        if (!action)
            qFatal("no command %s", command);
        return action;
    }

    QTemporaryDir m_dir;
    QString m_file;
    int m_bodyTop = 0; // the caret's top on the body's first line, in the view
    int m_endTop = 0;  // and at the end of the body
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Owned by m_window, not by this test object.
    TFramerControl* m_frame = nullptr;
};

// Creates the application and runs every private slot in order, with init and cleanup around each.
QTEST_MAIN(TestFrameToolbar)
#include "tst_frametoolbar.moc"
