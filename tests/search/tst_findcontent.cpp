// The find dialog's content search in a real project window: the index made in the
// background after opening, a stored edit found at once, the result shown with its
// hit selected by the engine and never left under the dialog, renames and deletions
// followed.
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "project/DocumentPane.h"
#include "project/FindIndex.h"
#include "project/MDIChild.h"
#include "search/ProjectSearch.h"
#include "support/EngineForTests.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>

class TestFindContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        useTestEngineProfile();
    }

    void findsStoredTextAndSelectsTheHit()
    {
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        QFile::remove(SearchIndex::cachePathFor(fixture.project));
        TFrmChild* window = fixture.open();
        // A project without an index gets one after opening.
        QTRY_VERIFY(window->search() && !window->search()->isIndexing());
        QCOMPARE(window->search()->index().count(), 2);

        ProjectFixture::click(window, fixture.first);
        ProjectFixture::type(window, "Gaozhimo-XJ42 and xj42 and Xj42 ");
        window->SaveNow();

        TFrmFindIndex dialog(*window);
        dialog.show();
        QCOMPARE(dialog.size(), QSize(340, 221)); // the name search as it was
        dialog.RbContent->setChecked(true);
        dialog.TxtInput->setPlainText(QStringLiteral("xj42"));
        QTest::keyClick(dialog.TxtInput, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ListResults->count(), 1);
        QListWidgetItem* result = dialog.ListResults->item(0);
        QCOMPARE(result->data(Qt::UserRole).toLongLong(), fixture.first);
        QVERIFY2(result->text().contains(QStringLiteral("【XJ42】")), qPrintable(result->text()));
        QVERIFY(result->text().contains(QStringLiteral("模板工程")));

        // Enter on the result shows the other briefing first, then this one with the hit selected.
        ProjectFixture::click(window, fixture.second);
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.ListResults->setFocus();
        QTRY_VERIFY(dialog.ListResults->hasFocus());
        QTest::keyClick(dialog.ListResults, Qt::Key_Return);
        QCOMPARE(window->indexTree()->currentIndex(), ProjectFixture::node(window, fixture.first));
        OfficeDocument* shown = window->documentPane().frame().document();
        QVERIFY(shown);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("XJ42"));

        // F3 moves to the next hit (the lower-case one), Shift+F3 back.
        QTest::keyClick(dialog.ListResults, Qt::Key_F3);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("xj42"));
        // The result again, its briefing on screen with the caret past the first hit:
        // the first hit, not the next one.
        QTest::keyClick(dialog.ListResults, Qt::Key_Return);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("XJ42"));
        QTest::keyClick(dialog.ListResults, Qt::Key_F3);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("xj42"));
        QTest::keyClick(dialog.ListResults, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("XJ42"));

        // A hit under the dialog: the dialog moves aside, the hit stays in view.
        DocumentView* view = window->documentPane().frame().view();
        const auto hitOnScreen = [view] {
            const QRect hit = view->selectionRect();
            return QRect(view->viewport()->mapToGlobal(hit.topLeft()), hit.size());
        };
        QVERIFY(!hitOnScreen().isEmpty());
        dialog.move(hitOnScreen().center() - QPoint(dialog.width() / 2, 20));
        QVERIFY(dialog.frameGeometry().intersects(hitOnScreen()));
        QTest::keyClick(dialog.ListResults, Qt::Key_F3);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("xj42"));
        QTRY_VERIFY2(!dialog.frameGeometry().intersects(hitOnScreen()),
                     qPrintable(QStringLiteral("dialog %1,%2 %3x%4 hides the hit at %5,%6")
                                    .arg(dialog.frameGeometry().x())
                                    .arg(dialog.frameGeometry().y())
                                    .arg(dialog.width())
                                    .arg(dialog.height())
                                    .arg(hitOnScreen().x())
                                    .arg(hitOnScreen().y())));
        QTest::keyClick(dialog.ListResults, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("XJ42"));
        // Tab leaves the words for the buttons and the results.
        dialog.TxtInput->setFocus();
        QTest::keyClick(dialog.TxtInput, Qt::Key_Tab);
        QCOMPARE(dialog.TxtInput->toPlainText(), QStringLiteral("xj42"));
        QVERIFY(!dialog.TxtInput->hasFocus());

        // With the dialog closed F3 still walks the hits, and the next find starts
        // with the text search chosen.
        dialog.hide();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->indexTree()->setFocus();
        QTest::keyClick(window->indexTree(), Qt::Key_F3);
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("xj42"));
        {
            TFrmFindIndex again(*window);
            QVERIFY(again.RbContent->isChecked());
        }
        dialog.show();

        // Renamed and deleted briefings are followed at once.
        prompter.queueName(true, QStringLiteral("高支模专项交底"));
        window->dxBarReNameDocClick();
        dialog.TxtInput->setPlainText(QStringLiteral("专项"));
        dialog.searchContent();
        QCOMPARE(dialog.ListResults->count(), 1);
        prompter.queueQuestion(true);
        window->dxBarDelDocClick();
        dialog.TxtInput->setPlainText(QStringLiteral("xj42"));
        dialog.searchContent();
        QCOMPARE(dialog.ListResults->count(), 0);
        QCOMPARE(window->search()->index().count(), 1);
        verifyAllAnswered(prompter);
    }

    // A hit further down than the window shows is scrolled into view.
    void hitFarDownIsShown()
    {
        ScriptedPrompter prompter;
        ProjectFixture fixture;
        TFrmChild* window = fixture.open();
        QTRY_VERIFY(window->search() && !window->search()->isIndexing());
        ProjectFixture::click(window, fixture.first);
        DocumentView* view = window->documentPane().frame().view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        for (int line = 0; line < 80; ++line)
            QTest::keyClick(view, Qt::Key_Return);
        ProjectFixture::type(window, "Tail-QZ77");
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        window->SaveNow();
        // Shown afresh, as a person finds it after looking at another briefing.
        ProjectFixture::click(window, fixture.second);

        TFrmFindIndex dialog(*window);
        dialog.show();
        dialog.RbContent->setChecked(true);
        dialog.TxtInput->setPlainText(QStringLiteral("qz77"));
        dialog.searchContent();
        QCOMPARE(dialog.ListResults->count(), 1);
        dialog.showResult(dialog.ListResults->item(0));
        OfficeDocument* shown = window->documentPane().frame().document();
        QTRY_COMPARE(shown->selectedText(), QStringLiteral("QZ77"));
        // The hit is at the end, below 80 empty lines.
        QTRY_VERIFY(view->verticalScrollBar()->value() > view->verticalScrollBar()->maximum() / 2);
        verifyAllAnswered(prompter);
    }
};

QTEST_MAIN(TestFindContent)
#include "tst_findcontent.moc"
