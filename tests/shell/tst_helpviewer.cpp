/*
 * Checks the user guide and the window that shows it. First the HTML pages on disk are checked:
 * links, anchors, style sheet and pictures, with the F1 topics of named windows resolved against
 * them. Then the text extraction and ranked page search of GuideSearch are tested. Finally
 * HelpViewer is driven through the main window of MainWindowTest, by menu action and by F1:
 * opening, reuse, search marks, the page list, modal dialogs and a missing guide. Tests that need
 * the guide first call copyGuide into the test program folder and only then start the main window.
 * missingGuide skips the copy so that the guide is absent.
 */
#include "common/AppError.h"
#include "shell/GuideSearch.h"
#include "shell/HelpKey.h"
#include "shell/HelpViewer.h"
#include "shell/Main.h"
#include "support/MainWindowTest.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// The folder of guide sources; every page check reads from here and copyGuide copies from here.
const QString guideSource = QStringLiteral(BRIEFING_GUIDE_DIR);
const QString indexTitle = QStringLiteral("墨川施工交底 使用说明");

QString readText(const QString& path)
{
    QFile file(path);
    // An unreadable file yields an empty string, so the checks on its content fail instead of
    // stopping the test.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList guidePages()
{
    // Only the .html files, sorted by name; they form the rows of linksResolve and the pages of
    // the picture check.
    return QDir(guideSource).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// Every href and src of a page, as written.
QStringList referencesOf(const QString& html)
{
    // Captures the double-quoted value of href or src, in any letter case. For example, <img
    // SRC="images/a.png"> gives images/a.png.
    static const QRegularExpression reference(QStringLiteral("\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = reference.globalMatch(html); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

bool hasAnchor(const QString& html, const QString& anchor)
{
    // The anchor is escaped so that it matches literally, whether it is written as id= or as
    // name=.
    const QString quoted = QRegularExpression::escape(anchor);
    return html.contains(QRegularExpression(QStringLiteral("\\b(?:id|name)\\s*=\\s*\"%1\"").arg(quoted)));
}

// A page of the guide and an anchor on it: where a topic leads, or why it leads nowhere.
QString brokenTarget(const QString& page, const QString& reference)
{
    const QUrl url(reference);
    // http and https links are accepted without being followed. Any other scheme, such as mailto,
    // is reported.
    if (!url.scheme().isEmpty())
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                   ? QString()
                   : QStringLiteral("unexpected scheme in %1").arg(reference);
    // A reference with only a fragment, like "#filter", points into the page itself. A path is
    // resolved from the guide's root folder.
    const QString target = url.path().isEmpty() ? page : QDir(guideSource).filePath(url.path());
    if (!QFileInfo(target).isFile())
        return QStringLiteral("%1: no file %2").arg(page, reference);
    // The path is cleaned first, so a reference such as "../x" to a file that exists is still
    // caught as leaving the guide.
    if (!QDir::cleanPath(QFileInfo(target).absoluteFilePath()).startsWith(QDir(guideSource).absolutePath()))
        return QStringLiteral("%1: %2 leaves the guide").arg(page, reference);
    if (url.hasFragment() && !hasAnchor(readText(target), url.fragment()))
        return QStringLiteral("%1: no anchor %2").arg(page, reference);
    return {};
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A QVERIFY failure here is recorded and returns from this helper only.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The guide laid below a program folder as the build lays it.
void copyGuide(const QString& programFolder)
{
    // Relative paths are kept, so the pictures stay in help/images as the pages expect.
    const QDir target(programFolder + QStringLiteral("/help"));
    QDirIterator it(guideSource, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString copy = target.filePath(QDir(guideSource).relativeFilePath(source));
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(source, copy));
    }
}

} // namespace

class TestHelpViewer : public MainWindowTest {
    Q_OBJECT

private slots:

    // Every link, picture and style sheet of every page leads to a file of the guide
    // (and to its anchor); every picture is shown somewhere.
    void linksResolve_data()
    {
        QTest::addColumn<QString>("page");
        const QStringList pages = guidePages();
        // At least ten pages, so an empty or wrong guide folder cannot pass with no rows at all.
        QVERIFY(pages.size() >= 10);
        for (const QString& page : pages)
            QTest::newRow(qPrintable(page)) << page;
    }

    void linksResolve()
    {
        QFETCH(QString, page);
        const QString path = QDir(guideSource).filePath(page);
        const QString html = readText(path);
        QVERIFY(html.contains(QStringLiteral("<title>")));
        // Every page must use the shared style sheet and run no scripts.
        QVERIFY(html.contains(QStringLiteral("href=\"style.css\"")));
        QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        const QStringList references = referencesOf(html);
        QVERIFY(!references.isEmpty());
        for (const QString& reference : references) {
            const QString broken = brokenTarget(path, reference);
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
        }
    }

    void everyPictureShownAndEveryPageLinked()
    {
        QSet<QString> referenced;
        for (const QString& page : guidePages()) {
            for (const QString& reference : referencesOf(readText(QDir(guideSource).filePath(page))))
                referenced << QUrl(reference).path();
        }
        const QStringList pictures = QDir(guideSource + QStringLiteral("/images")).entryList(QDir::Files);
        QVERIFY(pictures.size() >= 6);
        for (const QString& picture : pictures) {
            QVERIFY2(referenced.contains(QStringLiteral("images/") + picture), qPrintable(picture));
            // Each picture must be under 150 KiB, that is 153600 bytes.
            QVERIFY2(QFileInfo(guideSource + QStringLiteral("/images/") + picture).size() < 150 * 1024,
                     qPrintable(picture));
        }
        for (const QString& page : guidePages())
            QVERIFY2(page == QLatin1String("index.html") || referenced.contains(page), qPrintable(page));
    }

    // F1 in each window that has a page of its own leads to a page and anchor that exist.
    void topicsExist_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* name : {"FrmAutoJD", "FrmJDStyles", "FrmFindIndex", "FrmGcInfo", "FrmEditDoc",
                                 "LibrarySettingsDialog", "PrintPreviewDialog"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void topicsExist()
    {
        QFETCH(QString, window);
        QWidget widget;
        widget.setObjectName(window);
        // The topic depends only on the object name: the same widget renamed to SomethingElse gets
        // none.
        const QString topic = HelpKey::topicFor(&widget);
        QVERIFY(!topic.isEmpty());
        // The topic is checked as if it were linked from index.html.
        const QString broken = brokenTarget(QDir(guideSource).filePath(QStringLiteral("index.html")), topic);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        widget.setObjectName(QStringLiteral("SomethingElse"));
        QVERIFY(HelpKey::topicFor(&widget).isEmpty());
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // Tags become a space, so words from separate elements stay apart.
        QTest::newRow("tags") << "<p>钢筋<b>绑扎</b></p>"
                              << "钢筋 绑扎";
        QTest::newRow("head and style") << "<head><title>题目</title><style>p{}</style></head><p>正文</p>"
                                        << "正文";
        QTest::newRow("script") << "<script>var x=1;</script>说明"
                                << "说明";
        QTest::newRow("attributes") << "<a href=\"x.html\" title=\"隐藏\">链接</a>"
                                    << "链接";
        // Named entities and both decimal and hex character references are decoded.
        // &#20013;&#x6587; gives 中文, and &nbsp; is folded with the spaces around it.
        QTest::newRow("entities") << "a &lt;b&gt; &amp; &quot;c&quot; &#20013;&#x6587; &nbsp;x"
                                  << "a <b> & \"c\" 中文 x";
        // An unknown entity, and the reference to character 0, are kept as written.
        QTest::newRow("unknown entity kept") << "&bogus; &#0;"
                                             << "&bogus; &#0;";
        QTest::newRow("white space folded") << "<p>一\n\n  二</p>\t三"
                                            << "一 二 三";
    }

    void plainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(GuideSearch::plainText(html), text);
    }

    void searchFindsPages_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("files");
        // b.html contains 钢筋 three times and a.html once, so b.html ranks first. A query of
        // several words must match every word.
        QTest::newRow("one page") << "混凝土" << QStringList{"b.html"};
        QTest::newRow("most occurrences first") << "钢筋" << QStringList{"b.html", "a.html"};
        QTest::newRow("every word") << "钢筋 养护" << QStringList{"b.html"};
        QTest::newRow("case ignored") << "pdf" << QStringList{"a.html"};
        // The title and the title attribute are not searched, so 题目 and 隐藏 find nothing.
        QTest::newRow("not in the text") << "题目" << QStringList{};
        QTest::newRow("not in an attribute") << "隐藏" << QStringList{};
        QTest::newRow("not anywhere") << "脚手架" << QStringList{};
        QTest::newRow("empty") << "   " << QStringList{};
    }

    void searchFindsPages()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.html"),
                  "<html><head><title>甲页</title></head><body><p>钢筋加工，导出PDF。</p>"
                  "<a href=\"b.html\" title=\"隐藏\">乙</a></body></html>");
        writeFile(dir.filePath("b.html"),
                  "<html><head><title>乙页 "
                  "题目</title></head><body>钢筋绑扎，钢筋保护层，混凝土养护。</body></html>");
        // Not an .html file, so it is not a page even though it contains the words.
        writeFile(dir.filePath("notes.txt"), "钢筋 混凝土");
        const GuideSearch search(dir.path());
        QCOMPARE(search.pages().size(), 2);
        QStringList found;
        for (const GuideSearch::Hit& hit : search.find(query))
            found << hit.file;
        QCOMPARE(found, files);
    }

    void searchOfTheGuide()
    {
        const GuideSearch search(guideSource);
        // Every guide page is indexed.
        QCOMPARE(search.pages().size(), guidePages().size());
        const QList<GuideSearch::Hit> hits = search.find(QStringLiteral("恢复副本"));
        QVERIFY(!hits.isEmpty());
        QStringList files;
        for (const GuideSearch::Hit& hit : hits) {
            files << hit.file;
            QVERIFY(hit.excerpt.contains(QStringLiteral("恢复副本")));
        }
        QVERIFY(files.contains(QStringLiteral("editing.html")));
        QCOMPARE(search.find(QStringLiteral("地下连续墙帷幕灌浆")).size(), 0);
        // Each page needs a real title, not the file name used as a fallback.
        for (const GuideSearch::Page& page : search.pages())
            QVERIFY2(!page.title.isEmpty() && page.title != page.file, qPrintable(page.file));
    }

    // 帮助 › 帮助 and F1 open one guide window at its contents; asked again, the same one.
    void opensTheGuide_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("帮助 › 帮助") << false;
        QTest::newRow("F1") << true;
    }

    void opensTheGuide()
    {
        QFETCH(bool, byKey);
        copyGuide(m_folder->paths().folder());
        start();
        // The guide's menu action is found by its object name and must carry F1.
        QAction* help = m_main->findChild<QAction*>(QStringLiteral("dxBarButton26"));
        QVERIFY(help);
        QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));
        const auto ask = [&] {
            if (byKey)
                QTest::keyClick(m_main.get(), Qt::Key_F1);
            else
                help->trigger();
        };
        ask();
        auto* viewer = qobject_cast<HelpViewer*>(m_main->helpViewer());
        QVERIFY(viewer);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->currentPage().fileName(), QStringLiteral("index.html"));
        QCOMPARE(viewer->browser->documentTitle(), indexTitle);
        QCOMPARE(viewer->windowTitle(), indexTitle);
        QVERIFY(viewer->browser->toPlainText().contains(QStringLiteral("键盘快捷键")));
        // No message may have been shown through the prompter.
        QVERIFY(m_prompter->messages().isEmpty());

        viewer->showTopic(QStringLiteral("generate.html#filter"));
        QCOMPARE(viewer->currentPage().fileName(), QStringLiteral("generate.html"));
        QCOMPARE(viewer->currentPage().fragment(), QStringLiteral("filter"));
        // Showing a topic adds it to the history, so going back returns to the contents.
        QVERIFY(viewer->browser->isBackwardAvailable());
        viewer->browser->backward();
        QCOMPARE(viewer->currentPage().fileName(), QStringLiteral("index.html"));

        // Showing the viewer may have made it the active window, so the main window is activated
        // again for the second request to reach it.
        QApplication::setActiveWindow(m_main.get());
        ask();
        // Asked again, the window returns the viewer it already has instead of opening a second
        // one.
        QCOMPARE(m_main->helpViewer(), viewer);
        viewer->close();
        // QTRY gives the event loop time, because the main window does not drop its viewer at the
        // moment of close().
        QTRY_VERIFY(!m_main->helpViewer());
    }

    // The pictures a page shows are loaded, not left as broken images.
    void showsPictures()
    {
        copyGuide(m_folder->paths().folder());
        HelpViewer viewer(m_folder->paths().userGuide());
        viewer.showTopic(QStringLiteral("generate.html"));
        // The picture's URL is resolved against the current page, just as the browser resolves the
        // page's img src.
        const QUrl picture = viewer.currentPage().resolved(QUrl(QStringLiteral("images/generate.png")));
        const QVariant loaded = viewer.browser->document()->resource(QTextDocument::ImageResource, picture);
        QVERIFY(loaded.isValid());
        // The document may hold a loaded image as either a QImage or a QPixmap.
        QVERIFY(!qvariant_cast<QImage>(loaded).isNull() || !qvariant_cast<QPixmap>(loaded).isNull());
    }

    void searchBoxMarksAndLists()
    {
        copyGuide(m_folder->paths().folder());
        HelpViewer viewer(m_folder->paths().userGuide());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        // The page list stays hidden until a search is made.
        QVERIFY(viewer.pageList->isHidden());

        viewer.searchBox->setText(QStringLiteral("恢复"));
        // Setting the text runs the search at once, and the first match becomes current.
        QVERIFY(viewer.matchCount() >= 2);
        QCOMPARE(viewer.currentMatch(), 0);
        // The current match's highlight is the last extra selection, and the cursor sits at its
        // start.
        QCOMPARE(viewer.browser->textCursor().position(),
                 viewer.browser->extraSelections().last().cursor.selectionStart());
        viewer.findNext();
        QCOMPARE(viewer.currentMatch(), 1);
        // Stepping back from 0 wraps to the last match. With three matches, 1 goes to 0 and then
        // to 2.
        viewer.findPrevious();
        viewer.findPrevious();
        QCOMPARE(viewer.currentMatch(), viewer.matchCount() - 1);
        QVERIFY(viewer.pageList->isVisible());
        QStringList listed;
        for (int row = 0; row < viewer.pageList->count(); ++row)
            listed << viewer.pageList->item(row)->data(Qt::UserRole).toString();
        QVERIFY(listed.contains(QStringLiteral("editing.html")));

        // A listed page opens at its first occurrence.
        const int editing = int(listed.indexOf(QStringLiteral("editing.html")));
        viewer.pageList->setCurrentRow(editing);
        // Emitted directly, as a mouse click would emit it.
        emit viewer.pageList->itemClicked(viewer.pageList->item(editing));
        QCOMPARE(viewer.currentPage().fileName(), QStringLiteral("editing.html"));
        QCOMPARE(viewer.currentMatch(), 0);

        viewer.searchBox->setText(QStringLiteral("地下连续墙帷幕灌浆"));
        QCOMPARE(viewer.matchCount(), 0);
        QCOMPARE(viewer.currentMatch(), -1);
        // With no match, the list holds one placeholder row that carries no page file.
        QCOMPARE(viewer.pageList->count(), 1);
        QVERIFY(viewer.pageList->item(0)->data(Qt::UserRole).toString().isEmpty());

        viewer.searchBox->clear();
        QVERIFY(viewer.pageList->isHidden());
        QVERIFY(viewer.browser->extraSelections().isEmpty());
    }

    // F1 in a modal window opens its page above it (a child of it, so not blocked);
    // when it closes, the guide stays, now the main window's.
    void f1InModalWindow()
    {
        copyGuide(m_folder->paths().folder());
        start();
        QDialog dialog(m_main.get());
        dialog.setObjectName(QStringLiteral("FrmFindIndex"));
        bool seen = false;
        // Runs inside the dialog's event loop. It waits until the dialog is the active modal
        // widget, presses F1 there, records what opened, and then ends exec() by rejecting.
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
            QTest::keyClick(&dialog, Qt::Key_F1);
            auto* viewer = qobject_cast<HelpViewer*>(m_main->helpViewer());
            seen = viewer && viewer->parentWidget() == &dialog && viewer->isVisible() &&
                   viewer->currentPage().fileName() == QLatin1String("find.html");
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(seen);
        QWidget* viewer = m_main->helpViewer();
        QVERIFY(viewer);
        // Once the dialog has closed, the viewer now belongs to the main window and stays open.
        QCOMPARE(viewer->parentWidget(), m_main.get());
        QVERIFY(viewer->isVisible());
    }

    // Without the guide: a message saying so and what to do, and no window.
    void missingGuide_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("帮助 › 帮助") << false;
        QTest::newRow("F1") << true;
    }

    void missingGuide()
    {
        QFETCH(bool, byKey);
        // The guide was not copied, so it is missing.
        start();
        if (byKey)
            QTest::keyClick(m_main.get(), Qt::Key_F1);
        else
            m_main->findChild<QAction*>(QStringLiteral("dxBarButton26"))->trigger();
        QCOMPARE(m_prompter->messages(),
                 QStringList{
                     QStringLiteral("提示|没有找到使用说明文件：\n%1\n\n程序的安装不完整，请重新安装本程序。")
                         .arg(QDir::toNativeSeparators(m_folder->paths().userGuide()))});
        QVERIFY(!m_main->helpViewer());
        // Built directly, the viewer throws AppError rather than opening without its guide.
        QVERIFY_THROWS_EXCEPTION(AppError, HelpViewer{m_folder->paths().userGuide()});
    }

private:
    // After starting, the main window is made active so that F1 clicks reach its shortcut.
    void start()
    {
        MainWindowTest::start();
        QApplication::setActiveWindow(m_main.get());
    }
};

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"
