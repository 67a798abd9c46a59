// The project window's 全部导出PDF and 全部打印: scope from the focus, unstored edits
// and the project's overview values in the book, the outline under the chosen folder,
// one print job, a briefing that crashes the worker skipped and named.

#include "data/Connection.h"
#include "project/MDIChild.h"
#include "project/PdfBookCommand.h"
#include "render/RenderWorker.h"
#include "support/EngineForTests.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"
#include "worker/WorkerPrograms.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

namespace {

const QString projectName = QStringLiteral("滨江花园二期住宅工程");

QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString outlineShape(const std::vector<QPDFOutlineObjectHelper>& items)
{
    QStringList parts;
    for (auto item : items) {
        QString part = QString::fromStdString(item.getTitle());
        if (const auto kids = item.getKids(); !kids.empty())
            part += u'(' + outlineShape(kids) + u')';
        parts << part;
    }
    return parts.join(u' ');
}

} // namespace

class TestBookCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // XDG_DATA_HOME points into the temporary directory, so per-user data written during the
        // test lands there and is removed with it; the worker program path comes from the
        // RENDER_WORKER build value.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        qputenv(WorkerPrograms::renderVariable, RENDER_WORKER);
        useTestEngineProfile();
    }

    void exportFollowsTheFocus()
    {
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        {
            Connection connection(fixture.project);
            QSqlQuery update(connection.database());
            update.prepare(QStringLiteral("UPDATE GcInfo SET Value = ? WHERE Sign = ?"));
            update.addBindValue(projectName);
            update.addBindValue(QStringLiteral("工程名称"));
            QVERIFY(update.exec());
        }
        TFrmChild* window = fixture.open();
        // The export command must be reachable from the index tree's popup menu, not only from
        // code.
        QVERIFY(window->findChild<QMenu*>(QStringLiteral("dxBarPMenuIndex"))
                    ->findChild<QAction*>(QStringLiteral("dxBarExportAllPdf")));
        const QString first = ProjectFixture::node(window, fixture.first).data().toString();
        const QString second = ProjectFixture::node(window, fixture.second).data().toString();

        // A briefing focused, with an edit not stored yet: the whole project.
        ProjectFixture::click(window, fixture.first);
        // The typed text is never saved; finding it in the PDF at the check below shows that the
        // export takes the editor's current contents.
        ProjectFixture::type(window, "Zqxwunstored");
        const QString whole = m_data.filePath(QStringLiteral("whole.pdf"));
        prompter.queueFile(whole);
        // Choice 2 is the third answer, 关闭, from the list checked below, so nothing is opened
        // after the run.
        prompter.queueChoice(2); // 关闭
        window->dxBarExportAllPdfClick();
        // The scope is said before the run, the project's name offered beside the project.
        QCOMPARE(prompter.calls().at(0).request.title, QStringLiteral("导出整个工程的 2 份交底"));
        // Tracked changes as marks only when ticked.
        QCOMPARE(prompter.calls().at(0).request.option, QStringLiteral("带修订标记导出(&M)"));
        // The suggested file sits beside the project file and is named after the overview value,
        // e.g. <project folder>/滨江花园二期住宅工程.pdf.
        QCOMPARE(prompter.calls().at(0).request.directory,
                 QFileInfo(fixture.project).absoluteDir().filePath(projectName + QStringLiteral(".pdf")));
        QCOMPARE(prompter.calls().at(1).kind, ScriptedPrompter::Kind::Choice);
        QVERIFY2(prompter.calls().at(1).text.startsWith(QStringLiteral("已导出 2 份交底，共 ")),
                 qPrintable(prompter.calls().at(1).text));
        QCOMPARE(
            prompter.calls().at(1).answers,
            QStringList({QStringLiteral("打开"), QStringLiteral("打开所在文件夹"), QStringLiteral("关闭")}));
        QPDF book;
        book.processFile(QFile::encodeName(whole).constData());
        // With a briefing focused, the scope widens to the project: one top-level entry for the
        // project node, with both briefings nested under it.
        QCOMPARE(outlineShape(QPDFOutlineDocumentHelper(book).getTopLevelOutlines()),
                 QStringLiteral("模板工程(%1 %2)").arg(first, second));
        QCOMPARE(QString::fromStdString(book.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value()),
                 projectName);
        const QString text = pdfText(whole);
        QVERIFY2(text.contains(QStringLiteral("Zqxwunstored")), qPrintable(text));
        QVERIFY2(text.contains(projectName), qPrintable(text));

        // The folder focused: its briefings only, at the top of the outline.
        window->indexTree()->setCurrentIndex(ProjectFixture::node(window, fixture.folderId));
        const QString part = m_data.filePath(QStringLiteral("folder.pdf"));
        prompter.queueFile(part);
        prompter.queueChoice(2);
        window->dxBarExportAllPdfClick();
        const QString folderName = ProjectFixture::node(window, fixture.folderId).data().toString();
        // Prompt 2 is the third call: the first export used calls 0 (save file) and 1 (result
        // choice).
        QCOMPARE(prompter.calls().at(2).request.title,
                 QStringLiteral("导出文件夹“%1”中的 2 份交底").arg(folderName));
        QVERIFY(
            prompter.calls().at(2).request.directory.endsWith(u'/' + folderName + QStringLiteral(".pdf")));
        QPDF folder;
        folder.processFile(QFile::encodeName(part).constData());
        QCOMPARE(outlineShape(QPDFOutlineDocumentHelper(folder).getTopLevelOutlines()),
                 QStringLiteral("%1 %2").arg(first, second));
        // Every queued answer was used, and the loop shows no warning or other prompt kind
        // appeared during either export.
        QCOMPARE(prompter.unanswered(), 0);
        for (const auto& call : prompter.calls())
            QVERIFY2(call.kind == ScriptedPrompter::Kind::SaveFile ||
                         call.kind == ScriptedPrompter::Kind::Choice,
                     qPrintable(call.text));

        // Print all over the same folder: one job with the same pages, no outline.
        const QString printed = m_data.filePath(QStringLiteral("printed.pdf"));
        int chosen = 0;
        // The chooser stands in for the print dialog: it sends the job to a PDF file so it can be
        // compared, and the counter shows one printer choice per command.
        PdfBookCommand::setPrinterChooser([&](QPrinter& printer, QWidget*) {
            ++chosen;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        // The focus is still on the folder, so the job covers the same two briefings as
        // folder.pdf.
        window->dxBarPrintDocClick();
        QCOMPARE(chosen, 1);
        QPDF job;
        job.processFile(QFile::encodeName(printed).constData());
        // A print job carries no outline but the same pages and text as the exported book.
        QVERIFY(!job.getRoot().hasKey("/Outlines"));
        QCOMPARE(job.getAllPages().size(), folder.getAllPages().size());
        QCOMPARE(pdfText(printed), pdfText(part));

        // A briefing that crashes the worker is skipped and named; the rest is printed.
        QFile::remove(printed);
        // Only workers started after this line see the abort variable, hence the pool stop on the
        // next step.
        qputenv(WorkerPrograms::abortOnVariable, second.toUtf8());
        // The program's workers stay running between books: new ones see the variable.
        RenderPool::shared().stop();
        window->dxBarPrintDocClick();
        qunsetenv(WorkerPrograms::abortOnVariable);
        PdfBookCommand::setPrinterChooser({});
        QCOMPARE(prompter.calls().constLast().kind, ScriptedPrompter::Kind::Information);
        // The message is the fixed heading followed by the skipped briefing names, here only the
        // second one.
        QCOMPARE(prompter.calls().constLast().text, QStringLiteral("以下交底无法生成，已跳过：\n") + second);
        // The printer is still chosen once despite the crash, and the surviving briefing, with its
        // unstored edit, is printed.
        QCOMPARE(chosen, 2);
        QVERIFY2(pdfText(printed).contains(QStringLiteral("Zqxwunstored")), qPrintable(pdfText(printed)));
        verifyAllAnswered(prompter);
    }

private:
    // Holds both the XDG data folder and every PDF the test writes; it must stay valid for the
    // whole run.
    QTemporaryDir m_data;
};

QTEST_MAIN(TestBookCommands)
#include "tst_bookcommands.moc"
