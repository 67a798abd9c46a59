/*
 * Checks where each key goes while an open briefing's document view has the focus in a project
 * window of the real main window. init opens the fixture project through the Open command, clicks
 * its first briefing, waits for the document to load, then installs a ShortcutRecorder on every
 * QAction of the main window. The recorder names each shortcut that reaches a window command and
 * swallows it so the command does not run. Each data row first selects the title line, then
 * presses one key and expects a recorded command, an open menu, or a change in the document's
 * text, selection, clipboard or command state; in the document's own cases, nothing may reach the
 * recorder.
 */
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "project/MDIChild.h"
#include "shell/Main.h"
#include "support/EngineForTests.h"
#include "support/MainWindowTest.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeView>

namespace {

// The first line of the shown briefing; Ctrl+Home then Shift+End must select exactly this text.
const QString title = QStringLiteral("施工技术交底记录");

// Records which command of the window a shortcut reaches, and keeps it there: the
// commands themselves (exit, print …) are tested elsewhere.
class ShortcutRecorder : public QObject {
public:
    // Names of the commands reached, in order: object names, or "subwindow" for the project
    // window's own commands.
    QStringList reached;

protected:
    // Only shortcut events are recorded; returning true consumes them so the action never
    // triggers.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        // The project window's own commands (its system menu) have no names of ours.
        QObject* menu = watched->parent();
        // An unnamed action whose parent's parent is a QMdiSubWindow counts as the project
        // window's own command, e.g. its close on Ctrl+W.
        const bool ofSubWindow = watched->objectName().isEmpty() && menu && menu->parent() &&
                                 menu->parent()->inherits("QMdiSubWindow");
        reached << (ofSubWindow ? QStringLiteral("subwindow") : watched->objectName());
        return true;
    }
};

} // namespace

// Who gets each key while the shown briefing's document has the focus in a project
// window of the real main window: the document, a command of the window, or a menu.
class TestDocumentKeys : public MainWindowTest {
    Q_OBJECT

public:
    TestDocumentKeys()
        : MainWindowTest(Setup::Project)
    {
    }

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        MainWindowTest::init();
        start();
        m_prompter->queueFile(m_fixture->project);
        // Triggering the action runs Open just as the menu does, and the queued path answers the
        // dialog.
        action("dxBarOpen")->trigger();
        QCOMPARE(m_main->projects().size(), 1);
        m_project = m_main->projects().first();
        // QTRY waits up to its default timeout for the command to become enabled before the tree
        // is used.
        QTRY_VERIFY(action("dxBarGcInfo")->isEnabled());
        // The tree is expanded so the first briefing can be clicked.
        m_project->cxDBTreeIndex->expandAll();
        ProjectFixture::click(m_project, m_fixture->first);
        // The document has loaded and replaced the image panel.
        QTRY_VERIFY(m_project->FramerOffice->document() && m_project->PanelImage->isHidden());
        // Drops any messages left from opening the project.
        m_prompter->clear();

        // A key the document does not use, and one the program keeps, on a command of
        // the window that the main window itself does not have.
        m_probe = new QAction(QStringLiteral("probe"), m_main.get());
        m_probe->setObjectName(QStringLiteral("probe"));
        m_probe->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::CTRL | Qt::Key_Q)});
        m_main->addAction(m_probe);
        // Installed after the probe is added, so the probe and every menu action report too.
        for (QAction* command : m_main->findChildren<QAction*>())
            command->installEventFilter(&m_recorder);
        // Drops shortcuts recorded during opening.
        m_recorder.reached.clear();
    }

    void keyWithTheDocumentFocused_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // "command:name", "menu:title", or what the document shows afterwards.
        QTest::addColumn<QString>("expected");
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << "command:dxBarNewFile";
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << "command:dxBarOpen";
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << "command:dxBarPrint";
        // Ctrl+Q is tied only to the probe, so reaching it shows that the document let the key
        // through.
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << "command:probe";
        // Qt's close of the project window.
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << ctrl << "command:subwindow";
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << ctrl << "command:subwindow";
        // F9 is a key the document does not use, so it reaches the window.
        QTest::newRow("F9, unused here") << int(Qt::Key_F9) << 0 << "command:probe";
        QTest::newRow("F3: the next content hit") << int(Qt::Key_F3) << 0 << "command:ContentHitNext";
        QTest::newRow("Alt+F") << int(Qt::Key_F) << alt << "menu:文件(&F)";
        QTest::newRow("Alt+E") << int(Qt::Key_E) << alt << "menu:编辑(&E)";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << alt << "menu:资源(&S)";
        QTest::newRow("Alt+W") << int(Qt::Key_W) << alt << "menu:窗口(&W)";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << alt << "menu:帮助(&H)";
        // In the document Ctrl+X cuts; ctrlXElsewhereExits shows the exit it triggers elsewhere.
        QTest::newRow("Ctrl+X cuts") << int(Qt::Key_X) << ctrl << "cut";
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "copied";
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << "pasted";
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "all selected";
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "undone";
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << "redone";
        // For "state:" rows, the text after the first colon names the command whose reported state
        // must change.
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << ctrl << "state:.uno:Bold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << ctrl << "state:.uno:Italic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << "state:.uno:Underline";
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << "state:.uno:RightPara";
        // Moving the cursor removes the selection but leaves the text.
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << "collapsed";
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << "collapsed";
        // Delete removes the title without touching the clipboard, unlike a cut.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "deleted";
        // Typing replaces the selected title with a lowercase "k".
        QTest::newRow("typing") << int(Qt::Key_K) << 0 << "typed";
    }

    void keyWithTheDocumentFocused()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        DocumentView* view = m_project->FramerOffice->view();
        OfficeDocument* document = m_project->FramerOffice->document();
        QHash<QByteArray, QByteArray> states;
        // Keeps the last value reported for each command.
        connect(view, &DocumentView::commandStateChanged, this,
                [&](const QByteArray& command, const QByteArray& value) { states[command] = value; });
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // The title selected, with the keys of a person.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QTRY_COMPARE(document->selectedText(), title);
        // A known clipboard text tells copy, cut, paste and delete apart afterwards.
        QGuiApplication::clipboard()->setText(QStringLiteral("粘贴的字"));
        // Undo needs a change to undo, so the title is deleted first; for redo, that deletion is
        // also undone so Ctrl+Y has something to redo.
        if (expected == QLatin1String("undone") || expected == QLatin1String("redone")) {
            QTest::keyClick(view, Qt::Key_Delete);
            QTRY_VERIFY(!document->text().contains(title));
            if (expected == QLatin1String("redone")) {
                QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
                QTRY_VERIFY(document->text().contains(title));
            }
        }
        // section with only a start gives everything after the first colon, e.g. "state:.uno:Bold"
        // gives ".uno:Bold"; for rows without a colon it is empty.
        const QString stateCommand = expected.section(u':', 1);
        // Empty if the command has not reported a state yet.
        const QByteArray stateBefore = states.value(stateCommand.toLatin1());

        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        if (expected.startsWith(QLatin1String("command:"))) {
            // Exactly one command was reached, and the selection is unchanged.
            QCOMPARE(m_recorder.reached, QStringList{expected.section(u':', 1)});
            QCOMPARE(document->selectedText(), title); // the document saw nothing
            return;
        }
        if (expected.startsWith(QLatin1String("menu:"))) {
            QTRY_VERIFY(QApplication::activePopupWidget());
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->title(), expected.section(u':', 1));
            QVERIFY(m_recorder.reached.isEmpty());
            return;
        }
        // The document's: no command of the window, and the document changed.
        if (expected == QLatin1String("cut")) {
            QTRY_VERIFY(!document->text().contains(title));
            QCOMPARE(QGuiApplication::clipboard()->text(), title);
        } else if (expected == QLatin1String("copied")) {
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), title);
            QVERIFY(document->text().contains(title));
        } else if (expected == QLatin1String("pasted")) {
            QTRY_VERIFY(document->text().contains(QStringLiteral("粘贴的字")));
            QVERIFY(!document->text().contains(title));
        } else if (expected == QLatin1String("all selected")) {
            // More than the title plus 20 characters shows the whole document was selected, not
            // just the title line.
            QTRY_VERIFY(document->selectedText().size() > title.size() + 20);
        } else if (expected == QLatin1String("undone")) {
            QTRY_VERIFY(document->text().contains(title));
        } else if (expected == QLatin1String("redone")) {
            QTRY_VERIFY(!document->text().contains(title));
        } else if (expected.startsWith(QLatin1String("state:"))) {
            QTRY_VERIFY(states.contains(stateCommand.toLatin1()) &&
                        states.value(stateCommand.toLatin1()) != stateBefore);
        } else if (expected == QLatin1String("collapsed")) {
            QTRY_VERIFY(document->selectedText().isEmpty());
            QVERIFY(document->text().contains(title));
        } else if (expected == QLatin1String("deleted")) {
            QTRY_VERIFY(!document->text().contains(title));
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("粘贴的字"));
        } else if (expected == QLatin1String("typed")) {
            QTRY_VERIFY(!document->text().contains(title));
            QVERIFY(document->text().startsWith(u'k'));
        } else {
            QFAIL("unknown expectation");
        }
        // For every document case, no command was reached and no menu is open.
        QCOMPARE(m_recorder.reached, QStringList());
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Outside the document Ctrl+X stays the main window's exit command.
    void ctrlXElsewhereExits()
    {
        // The focus is moved to the project tree, away from the document.
        m_project->cxDBTreeIndex->setFocus();
        QTRY_VERIFY(m_project->cxDBTreeIndex->hasFocus());
        QTest::keyClick(m_project->cxDBTreeIndex, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(m_recorder.reached, QStringList{QStringLiteral("dxBarExit")});
    }

private:
    // Finds a main window command by object name and aborts the run with qFatal if it is missing.
    QAction* action(const char* name) const
    {
        auto* found = m_main->findChild<QAction*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no action %s", name);
        return found;
    }

    TFrmChild* m_project = nullptr;
    QAction* m_probe = nullptr;
    // Owned by the test object; init installs it on the actions of each new main window.
    ShortcutRecorder m_recorder;
};

QTEST_MAIN(TestDocumentKeys)
#include "tst_documentkeys.moc"
