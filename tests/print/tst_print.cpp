/*
 * Tests printing, PDF export and Word export of the briefing shown in a project window, run
 * through the real main window and a project fixture. openAndShow starts the window, opens the
 * project through the scripted prompter and clicks a briefing, then waits until the briefing is
 * shown. Results are checked by extracting text with pdftotext, counting pages with QPdfDocument
 * and listing the output folder, which init() makes fresh for each test. Modal dialogs block
 * inside the action that opens them, so whenModal has to be set up before that action is
 * triggered. The checked results also cover the edge cases: unsaved edits must appear in the
 * output, the document must stay modified at its own path, and failed writes must leave no partial
 * files behind.
 */
#include "common/AppError.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "print/PdfPrint.h"
#include "print/PrintDocument.h"
#include "print/PrintPreviewDialog.h"
#include "project/MDIChild.h"
#include "shell/Main.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/MainWindowTest.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

namespace {

// The single message every print or export command must show when no briefing is shown to act on.
const QString nothingShown = QStringLiteral("提示|请先在工程目录中选择要打印的交底。");

// The text of each page, as pdftotext extracts it.
QStringList pdfPages(const QString& pdf)
{
    // The -layout option keeps text positions, and "-" sends the output to stdout, where form
    // feeds separate the pages. A failure or a 30-second timeout returns one entry holding the
    // error output, so comparisons fail and show the cause.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") +
                QString::fromLocal8Bit(process.readAllStandardError())};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    // pdftotext ends the last page with a form feed, and the split leaves an empty piece after it.
    // For example, "a\fb\f" splits into "a", "b" and "".
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A PDF whose page n says "page n", made with Qt's own writer.
void writeNumberedPdf(const QString& path, int pages)
{
    // QPdfWriter starts with one open page, so newPage() is called only before pages 2 and later.
    // Coordinates are in the writer's device units.
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Sans"), 24));
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(500, 1000), QStringLiteral("page %1").arg(page));
    }
}

// Runs act on the next modal dialog once it is up; the dialog's own loop runs it.
void whenModal(QObject* context, std::function<void(QWidget*)> act)
{
    // The timer polls every 20 ms. Once the dialog's exec() is blocking, the timer still fires
    // inside the dialog's own event loop. On the first modal widget it finds, it stops and deletes
    // itself, so act runs once. Parenting to context ends the polling with that object if no
    // dialog ever appears.
    auto* poll = new QTimer(context);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

int pageCountOf(OfficeDocument& document)
{
    // Renders the document as it is now, saved or not, through a temporary PDF. The result is -1
    // if that PDF fails to load, so a failure cannot pass for a page count.
    const PrintDocument::TemporaryPdf pdf(document);
    QPdfDocument pages;
    return pages.load(pdf.path()) == QPdfDocument::Error::None ? pages.pageCount() : -1;
}

QStringList listing(const QString& folder)
{
    // Includes hidden files, sorted by name, so leftover temporary or partial files appear in
    // comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPrint : public MainWindowTest {
    Q_OBJECT

public:
    TestPrint()
        : MainWindowTest(Setup::Project)
    {
    }

private slots:
    void initTestCase() { useTestEngineProfile(); }

    // The base setup runs first; then each test gets an empty output folder, so listing() starts
    // from nothing.
    void init()
    {
        MainWindowTest::init();
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
    }

    void printToPdfFileKeepsTextEditsAndRecord()
    {
        // The typed text is never stored. The checks after printing show that the print came from
        // the screen, and that printing did not save the document, move it or show a message.
        TFrmChild* project = openAndShow(m_fixture->first);
        const QByteArray stored = m_fixture->document(m_fixture->first);
        ProjectFixture::type(project, "UnstoredEdit");
        OfficeDocument* document = project->FramerOffice->document();
        const QString file = document->path();

        const QString pdf = m_out->filePath(QStringLiteral("printed.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        PrintDocument::print(*document, printer);

        const QString text = pdfPages(pdf).join(u'\f');
        QVERIFY2(text.contains(QStringLiteral("UnstoredEdit")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("滨江花园")), qPrintable(text)); // an overview value
        QVERIFY(document->isModified());
        QCOMPARE(document->path(), file);
        QCOMPARE(m_fixture->document(m_fixture->first), stored);
        QVERIFY(m_prompter->messages().isEmpty());
    }

    void pageRangeAndCopies_data()
    {
        // A from value of 0 leaves the printer on all pages. In "2-9 clamped", the range's end is
        // cut to the last page, 3. Collated copies repeat the whole range; uncollated copies
        // repeat each page in place.
        QTest::addColumn<int>("from"); // 0: all pages
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("all") << 0 << 0 << 1 << true << QStringList{"page 1", "page 2", "page 3"};
        QTest::newRow("2-3") << 2 << 3 << 1 << true << QStringList{"page 2", "page 3"};
        QTest::newRow("2-9 clamped") << 2 << 9 << 1 << true << QStringList{"page 2", "page 3"};
        QTest::newRow("1-2 twice collated")
            << 1 << 2 << 2 << true << QStringList{"page 1", "page 2", "page 1", "page 2"};
        QTest::newRow("1-2 twice uncollated")
            << 1 << 2 << 2 << false << QStringList{"page 1", "page 1", "page 2", "page 2"};
    }

    void pageRangeAndCopies()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QStringList, pages);
        const QString source = m_out->filePath(QStringLiteral("three.pdf"));
        writeNumberedPdf(source, 3);
        const QString target = m_out->filePath(QStringLiteral("range.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        // After a success no file named target plus ".partial" may remain.
        PdfPrint::printPdf(source, printer);
        QStringList found;
        for (const QString& page : pdfPages(target))
            found << page.trimmed();
        QCOMPARE(found, pages);
        QVERIFY(!QFile::exists(target + QStringLiteral(".partial")));
    }

    void rangeBeyondTheDocumentLeavesTheFile()
    {
        const QString source = m_out->filePath(QStringLiteral("three.pdf"));
        writeNumberedPdf(source, 3);
        const QString target = m_out->filePath(QStringLiteral("range.pdf"));
        writeFile(target, "before");
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        printer.setPrintRange(QPrinter::PageRange);
        // Pages 5 to 6 of a three-page document must throw AppError. The file already at the
        // target keeps "before", and no other file is left in the folder.
        printer.setFromTo(5, 6);
        QVERIFY_THROWS_EXCEPTION(AppError, PdfPrint::printPdf(source, printer));
        QCOMPARE(readFile(target), QByteArray("before"));
        QCOMPARE(listing(m_out->path()), (QStringList{"range.pdf", "three.pdf"}));
    }

    void previewShowsThePages()
    {
        TFrmChild* project = openAndShow(m_fixture->first);
        OfficeDocument* document = project->FramerOffice->document();
        const int before = pageCountOf(*document);
        QVERIFY(before > 0);
        // Two page breaks at the end, not stored: the preview shows what is on screen.
        DocumentView* view = project->FramerOffice->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
        // The engine takes keys in on its own thread.
        QTRY_VERIFY(document->isModified());
        QTRY_COMPARE(pageCountOf(*document), before + 2);

        // The lambda runs inside the dialog's loop, so it only records values; a QCOMPARE in it
        // would leave only the lambda. The checks run once trigger() returns after the dialog
        // closes.
        int pageCount = 0;
        QString label;
        int afterNext = -1;
        QString numberAfterNext;
        int openingZoom = 0;
        int pageZoom = 0;
        int widthZoom = 0;
        qreal customZoom = 0;
        bool stayedOpen = false;
        whenModal(this, [&](QWidget* modal) {
            auto* dialog = qobject_cast<PrintPreviewDialog*>(modal);
            if (!dialog)
                return;
            pageCount = dialog->pageCount();
            label = dialog->pageCountLabel->text();
            openingZoom = dialog->zoomPercent->value();
            // Moves from the first page to the second. currentPage() counts from 0 and the page
            // number box from 1, hence 1 and "2".
            dialog->nextPageClick();
            afterNext = dialog->currentPage();
            numberAfterNext = dialog->pageNumber->text();
            pageZoom = dialog->zoomPercent->value();
            dialog->fitWidthClick();
            widthZoom = dialog->zoomPercent->value();
            // A typed value moves the view to a custom zoom; for example, 150 becomes a factor of
            // 1.5.
            dialog->zoomPercent->setValue(150);
            customZoom =
                dialog->view->zoomMode() == QPdfView::ZoomMode::Custom ? dialog->view->zoomFactor() : 0;
            // Enter in the zoom box only confirms the zoom.
            QTest::keyClick(dialog->zoomPercent, Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            // Closing ends the dialog's exec(), which lets trigger() below return.
            dialog->closeButton->click();
        });
        action("dxBarPreview")->trigger();
        QCOMPARE(pageCount, before + 2);
        QCOMPARE(label, QStringLiteral("共 %1 页").arg(before + 2));
        QCOMPARE(afterNext, 1);
        QCOMPARE(numberAfterNext, QStringLiteral("2"));
        QVERIFY(stayedOpen);
        // A portrait page in a tall window: fitting the width shows it larger.
        QVERIFY2(pageZoom > 10 && widthZoom > pageZoom,
                 qPrintable(QStringLiteral("%1 %2").arg(pageZoom).arg(widthZoom)));
        // The box shows the fitted zoom from the start, not the smallest it can hold.
        QCOMPARE(openingZoom, pageZoom);
        QCOMPARE(customZoom, 1.5);
        QVERIFY(m_prompter->messages().isEmpty());
        QVERIFY(document->isModified());
    }

    void nothingShownSaysSo_data()
    {
        QTest::addColumn<QString>("command");
        // Each command runs once with no project window and once with a project window whose tree
        // has a folder selected, so the image panel shows and no briefing does.
        QTest::addColumn<bool>("withProject"); // a project window showing its folder
        for (const char* command : {"dxBarPreview", "dxBarPrint", "dxBarExportPdf", "dxBarSaveWord"}) {
            QTest::newRow((QByteArray(command) + " no window").constData())
                << QString::fromLatin1(command) << false;
            QTest::newRow((QByteArray(command) + " folder").constData())
                << QString::fromLatin1(command) << true;
        }
    }

    void nothingShownSaysSo()
    {
        QFETCH(QString, command);
        QFETCH(bool, withProject);
        // Both cases start the main window fresh.
        start();
        if (withProject) {
            TFrmChild* project = openProject();
            ProjectFixture::click(project, m_fixture->folderId);
            QVERIFY(!project->PanelImage->isHidden());
        }
        auto* found = m_main->findChild<QAction*>(command);
        QVERIFY(found);
        // Without a project window the command is disabled; its handler still says so.
        if (withProject)
            found->trigger();
        else
            QMetaObject::invokeMethod(m_main.get(), qPrintable(command + QStringLiteral("Click")));
        QCOMPARE(m_prompter->messages(), QStringList{nothingShown});
    }

    void ctrlPReachesTheWindowFromTheDocument()
    {
        TFrmChild* project = openAndShow(m_fixture->first);
        // Ctrl+P is pressed in the document view and must still reach the main window's print
        // action. reject is queued so the dialog closes from its own loop after the lambda
        // returns.
        QCOMPARE(action("dxBarPrint")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        bool dialogSeen = false;
        whenModal(this, [&](QWidget* dialog) {
            dialogSeen = dialog->inherits("QPrintDialog");
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        DocumentView* view = project->FramerOffice->view();
        view->setFocus();
        // Focus arrives through the event loop, so it is awaited before the key is sent.
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(dialogSeen);
    }

    void exportPdfAndWordKeepTheDocument_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("magic");
        // Each row gives the leading bytes the written file must start with for its format. The
        // .docx and .doc rows use the same command, and the file name alone picks the format.
        QTest::newRow("pdf") << "dxBarExportPdf"
                             << "out.pdf" << QByteArray("%PDF");
        QTest::newRow("docx") << "dxBarSaveWord"
                              << "out.docx" << QByteArray("PK");
        QTest::newRow("doc") << "dxBarSaveWord"
                             << "out.doc" << QByteArray("\xD0\xCF\x11\xE0");
    }

    void exportPdfAndWordKeepTheDocument()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QByteArray, magic);
        TFrmChild* project = openAndShow(m_fixture->first);
        ProjectFixture::type(project, "ExportedEdit");
        OfficeDocument* document = project->FramerOffice->document();
        const QString file = document->path();
        const QString target = m_out->filePath(name);
        // The prompter answers the save dialog with the target path. The last recorded call is
        // that dialog, and its suggested name must be the shown briefing's name.
        m_prompter->queueFile(target);
        action(qPrintable(command))->trigger();
        QCOMPARE(m_prompter->messages(), QStringList{});
        const ScriptedPrompter::Call& dialog = m_prompter->calls().constLast();
        QCOMPARE(QFileInfo(dialog.request.directory).completeBaseName(), QStringLiteral("模板安装交底"));
        // The unstored edit must reach the output, while the document stays modified at its own
        // path. The folder must then hold only the exported file.
        QVERIFY(readFile(target).startsWith(magic));
        QVERIFY(document->isModified());
        QCOMPARE(document->path(), file);
        if (magic.startsWith("%PDF"))
            QVERIFY(pdfPages(target).join(u'\f').contains(QStringLiteral("ExportedEdit")));
        QCOMPARE(listing(m_out->path()), QStringList{name});
    }

    void failedExportLeavesNothingPartial_data()
    {
        QTest::addColumn<bool>("targetIsFolder");
        // In the first row a folder sits at the target path. In the second, an earlier export sits
        // at the target and a folder sits at target plus ".partial".
        QTest::newRow("a folder where the file goes") << true;
        QTest::newRow("a folder where the partial file goes") << false;
    }

    void failedExportLeavesNothingPartial()
    {
        QFETCH(bool, targetIsFolder);
        TFrmChild* project = openAndShow(m_fixture->first);
        const QString target = m_out->filePath(QStringLiteral("out.pdf"));
        if (targetIsFolder) {
            QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("out.pdf")));
        } else {
            writeFile(target, "earlier export");
            QVERIFY(QDir(m_out->path()).mkdir(QStringLiteral("out.pdf.partial")));
        }
        const QStringList before = listing(m_out->path());
        m_prompter->queueFile(target);
        action("dxBarExportPdf")->trigger();
        // The failure must show an error naming the target. The folder, any earlier export and the
        // shown document must all stay as they were.
        QCOMPARE(m_prompter->calls().constLast().kind, ScriptedPrompter::Kind::Error);
        QVERIFY2(m_prompter->calls().constLast().text.contains(target),
                 qPrintable(m_prompter->messages().join('\n')));
        QCOMPARE(listing(m_out->path()), before);
        if (targetIsFolder)
            QVERIFY(QFileInfo(target).isDir());
        else
            QCOMPARE(readFile(target), QByteArray("earlier export"));
        QVERIFY(project->FramerOffice->document());
    }

private:
    TFrmChild* openProject()
    {
        // The queued file answers the open dialog with the fixture's project. The run stops unless
        // exactly one project window opens and dxBarGcInfo becomes enabled, which is taken as the
        // sign that loading finished.
        m_prompter->queueFile(m_fixture->project);
        action("dxBarOpen")->trigger();
        if (m_main->projects().size() != 1)
            qFatal("the project window did not open");
        TFrmChild* project = m_main->projects().first();
        if (!QTest::qWaitFor([&] { return action("dxBarGcInfo")->isEnabled(); }))
            qFatal("the project window did not load");
        // Expanding the whole tree lets ProjectFixture::click reach any row. Clearing the prompter
        // leaves each test only its own calls and messages.
        project->cxDBTreeIndex->expandAll();
        m_prompter->clear();
        return project;
    }

    TFrmChild* openAndShow(qint64 id)
    {
        start();
        TFrmChild* project = openProject();
        ProjectFixture::click(project, id);
        // The briefing counts as shown once the window has a document and the image panel is
        // hidden. Otherwise the run stops, since every later step needs the document.
        if (!QTest::qWaitFor(
                [&] { return project->FramerOffice->document() && project->PanelImage->isHidden(); }))
            qFatal("the briefing is not shown");
        m_prompter->clear();
        return project;
    }

    QAction* action(const char* name) const
    {
        auto* found = m_main->findChild<QAction*>(QString::fromLatin1(name));
        // A missing action stops the whole run instead of returning null to a test.
        if (!found)
            qFatal("no action %s", name);
        return found;
    }

    // A fresh output folder made by init() for each test.
    std::unique_ptr<QTemporaryDir> m_out;
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
