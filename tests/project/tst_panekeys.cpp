// The project window by keyboard alone: F6 and Shift+F6 go round the index, the library
// and the shown document (also out of the document), Shift+F10 opens a tree's menu.

#include "frame/DocumentView.h"
#include "frame/FindReplaceDialog.h"
#include "frame/FramerControl.h"
#include "project/MDIChild.h"
#include "support/EngineForTests.h"
#include "support/ProjectWindowTest.h"

#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace {

// Which pane holds the focus: "index", "library", "document" or the focused widget's name.
QString focusedPane(TFrmChild* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return QStringLiteral("none");
    const auto within = [focused](const QWidget* pane) {
        return pane == focused || pane->isAncestorOf(focused);
    };
    if (within(window->findChild<QTreeView*>(QStringLiteral("cxDBTreeIndex"))))
        return QStringLiteral("index");
    if (within(window->findChild<QTabWidget*>(QStringLiteral("cxPageIndex"))))
        return QStringLiteral("library");
    if (within(window->findChild<TFramerControl*>(QStringLiteral("FramerOffice"))))
        return QStringLiteral("document");
    return focused->objectName();
}

} // namespace

class TestPaneKeys : public ProjectWindowTest {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        ProjectWindowTest::init();
        m_window = m_fixture->open();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        ProjectWindowTest::cleanup();
    }

    void f6GoesRoundThePanes()
    {
        auto* index = m_window->findChild<QTreeView*>(QStringLiteral("cxDBTreeIndex"));
        // A folder focused: no document in sight, so F6 skips it.
        index->setCurrentIndex(ProjectFixture::node(m_window, m_fixture->folderId));
        index->setFocus();
        QTRY_COMPARE(focusedPane(m_window), QStringLiteral("index"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_COMPARE(focusedPane(m_window), QStringLiteral("library"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_COMPARE(focusedPane(m_window), QStringLiteral("index"));

        // A briefing shown: the document is a pane, and F6 leads out of it too.
        ProjectFixture::click(m_window, m_fixture->first);
        const QStringList forward = {QStringLiteral("library"), QStringLiteral("document"),
                                     QStringLiteral("index")};
        index->setFocus();
        for (const QString& pane : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
            QTRY_COMPARE(focusedPane(m_window), pane);
        }
        const QStringList backward = {QStringLiteral("document"), QStringLiteral("library"),
                                      QStringLiteral("index")};
        for (const QString& pane : backward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
            QTRY_COMPARE(focusedPane(m_window), pane);
        }
        // Nothing of the keys reached the document.
        QVERIFY(!m_window->HasUnstoredChanges());
    }

    // Ctrl+H in the shown briefing opens find and replace, as in Word.
    void ctrlHOpensReplace()
    {
        ProjectFixture::click(m_window, m_fixture->first);
        QWidget* view = m_window->findChild<TFramerControl*>(QStringLiteral("FramerOffice"))->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_H, Qt::ControlModifier);
        auto* dialog = m_window->findChild<FindReplaceDialog*>(QStringLiteral("FindReplaceDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("查找和替换"));
        dialog->close();
    }

    void shiftF10OpensTheTreesMenu()
    {
        auto* index = m_window->findChild<QTreeView*>(QStringLiteral("cxDBTreeIndex"));
        index->setCurrentIndex(ProjectFixture::node(m_window, m_fixture->folderId));
        index->setFocus();
        QTest::keyClick(index, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("dxBarPMenuIndex"));
    }

private:
    TFrmChild* m_window = nullptr;
};

QTEST_MAIN(TestPaneKeys)
#include "tst_panekeys.moc"
