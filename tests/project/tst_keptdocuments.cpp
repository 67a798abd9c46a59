// Briefings stay loaded after they leave the frame and the neighbours of the shown one
// are loaded while the window is idle: a kept document is shown only while its record
// still holds the bytes it came from, edits in it reach the record as in any other,
// and the engine holds a bounded number of documents.
#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "library/ShownDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/WordFixtures.h"

#define LOK_USE_UNSTABLE_API // the callback types
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class TestKeptDocuments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTestEngineProfile();
        m_changed = WordFixtures::convert(
            WordFixtures::rtfDocument(WordFixtures::rtfParagraph(QStringLiteral("Changed elsewhere"))));
    }

    void init()
    {
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_fixture = std::make_unique<ProjectFixture>();
    }

    void cleanup()
    {
        m_fixture.reset();
        m_prompter.reset();
        QCOMPARE(OfficeDocument::openInEngine(), 0);
    }

    void aBriefingShownAgainIsNotLoadedAgain()
    {
        TFrmChild* window = m_fixture->open();
        ProjectFixture::click(window, m_fixture->first);
        OfficeDocument* firstShown = window->documentPane().frame().document();
        ProjectFixture::click(window, m_fixture->second);
        QCOMPARE(window->shownDocument().keptCount(), 1);
        ProjectFixture::click(window, m_fixture->first);
        QCOMPARE(window->documentPane().frame().document(), firstShown);
        QVERIFY(window->shownDocument().shows(QStringLiteral("JdIndex"), m_fixture->first));
        QVERIFY(!window->HasUnstoredChanges());
        // The overview values are written into it again.
        QVERIFY(window->documentPane().frame().document()->text().contains(QStringLiteral("滨江花园")));
        QCOMPARE(m_prompter->calls().size(), 0);
    }

    // The record gets other bytes while its document is kept: by a generation run or a
    // program writing into the project, once kept after a show and once loaded ahead.
    void aChangedRecordIsShownWithItsNewContent_data()
    {
        QTest::addColumn<bool>("loadedAhead");
        QTest::newRow("kept after a show") << false;
        QTest::newRow("loaded ahead") << true;
    }

    void aChangedRecordIsShownWithItsNewContent()
    {
        QFETCH(bool, loadedAhead);
        TFrmChild* window = m_fixture->open();
        if (!loadedAhead)
            ProjectFixture::click(window, m_fixture->first);
        ProjectFixture::click(window, m_fixture->second);
        // The briefing above the shown one is loaded while the window is idle.
        QTRY_COMPARE(window->shownDocument().keptCount(), 1);
        QCOMPARE(OfficeDocument::openInEngine(), 2);

        Connection other(m_fixture->project);
        other.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"), {m_changed, m_fixture->first}});
        ProjectFixture::click(window, m_fixture->first);
        const QString text = window->documentPane().frame().document()->text();
        QVERIFY2(text.contains(QStringLiteral("Changed elsewhere")), qPrintable(text));
        QVERIFY(!window->HasUnstoredChanges());
        QCOMPARE(m_fixture->document(m_fixture->first), m_changed);
        // The stale document was closed, not kept beside the new one.
        QVERIFY(OfficeDocument::openInEngine() <= 2);
    }

    // Typed into a document shown from those kept: the record gets it, and the document
    // kept afterwards is the stored one.
    void editsInAKeptBriefingReachTheRecord_data()
    {
        QTest::addColumn<bool>("ctrlS");
        QTest::newRow("moving to another briefing") << false;
        QTest::newRow("Ctrl+S") << true;
    }

    void editsInAKeptBriefingReachTheRecord()
    {
        QFETCH(bool, ctrlS);
        TFrmChild* window = m_fixture->open();
        ProjectFixture::click(window, m_fixture->first);
        OfficeDocument* kept = window->documentPane().frame().document();
        ProjectFixture::click(window, m_fixture->second);
        ProjectFixture::click(window, m_fixture->first);
        QCOMPARE(window->documentPane().frame().document(), kept);

        ProjectFixture::type(window, "Typed into the kept one");
        QVERIFY(window->HasUnstoredChanges());
        if (ctrlS) {
            QTest::keyClick(window->documentPane().frame().view(), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!window->HasUnstoredChanges());
        }
        ProjectFixture::click(window, m_fixture->second);
        QVERIFY(DocxReader::text(m_fixture->document(m_fixture->first))
                    .contains(QStringLiteral("Typed into the kept one")));

        ProjectFixture::click(window, m_fixture->first);
        QCOMPARE(window->documentPane().frame().document(), kept);
        QVERIFY(window->documentPane().frame().document()->text().contains(
            QStringLiteral("Typed into the kept one")));
        QVERIFY(!window->HasUnstoredChanges());
        QCOMPARE(m_prompter->calls().size(), 0);
    }

    // Distinct briefings shown one after the other, at once and with pauses in which
    // neighbours load: the engine holds no more than the kept ones and the shown one, and
    // one more until the window is idle.
    void theEngineHoldsABoundedNumberOfDocuments_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("pauses");
        const int most = TFrmChild::keptDocuments + 1;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("as many as kept and shown") << most << false;
        QTest::newRow("two more, at once") << most + 2 << false;
        QTest::newRow("two more, with pauses") << most + 2 << true;
    }

    void theEngineHoldsABoundedNumberOfDocuments()
    {
        QFETCH(int, shown);
        QFETCH(bool, pauses);
        const int most = TFrmChild::keptDocuments + 1;
        QList<qint64> ids{m_fixture->first, m_fixture->second};
        {
            Connection connection(m_fixture->project);
            Recordset index(connection);
            index.open(Statements::indexAll());
            const QByteArray bytes = m_fixture->document(m_fixture->first);
            while (ids.size() < shown)
                ids << DocumentRecords::appendBriefing(index, QStringLiteral("交底%1").arg(ids.size()),
                                                       m_fixture->folderId, bytes);
        }
        TFrmChild* window = m_fixture->open();
        for (int n = 0; n < shown; ++n) {
            ProjectFixture::click(window, ids.at(n));
            // One more may wait for the window to idle before it is closed.
            QVERIFY(OfficeDocument::openInEngine() <= most + 1);
            if (pauses) {
                QTest::qWait(1000); // neighbours load meanwhile
                QVERIFY(OfficeDocument::openInEngine() <= most);
            }
        }
        if (!pauses)
            QCOMPARE(OfficeDocument::openInEngine(), std::min(shown, most + 1));
        QTRY_VERIFY(OfficeDocument::openInEngine() <= most);
        QCOMPARE(window->shownDocument().keptCount(), OfficeDocument::openInEngine() - 1);
    }

    // The view paints a document shown again from what it painted before, unless the
    // engine repainted any of it meanwhile.
    void aDocumentChangedWhileAwayIsPaintedAnew_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::newRow("unchanged") << false;
        QTest::newRow("changed while away") << true;
    }

    void aDocumentChangedWhileAwayIsPaintedAnew()
    {
        QFETCH(bool, changed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.docx"));
        const QString other = dir.filePath(QStringLiteral("b.docx"));
        for (const QString& file : {path, other}) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(m_changed) == m_changed.size());
        }
        OfficeDocument first(path);
        OfficeDocument second(other);
        const auto paint = [](OfficeDocument& document, DocumentView* reused = nullptr) {
            std::unique_ptr<DocumentView> fresh;
            DocumentView* view = reused;
            if (!view) {
                fresh = std::make_unique<DocumentView>();
                view = fresh.get();
                view->resize(600, 400);
                view->show();
                if (!QTest::qWaitForWindowExposed(view))
                    return QImage();
            }
            view->setDocument(&document);
            // The scroll bars settle first.
            QCoreApplication::sendPostedEvents();
            return view->viewport()->grab().toImage();
        };
        DocumentView view;
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage before = paint(first, &view);
        paint(second, &view);
        if (changed) {
            QSignalSpy events(&first, &OfficeDocument::engineEvent);
            first.insertTable(4, 4);
            QTRY_VERIFY(std::any_of(events.cbegin(), events.cend(), [](const QList<QVariant>& event) {
                return event.at(0).toInt() == LOK_CALLBACK_INVALIDATE_TILES;
            }));
        }
        const QImage again = paint(first, &view);
        QCOMPARE(again, paint(first));
        QCOMPARE(again == before, !changed);
    }

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ProjectFixture> m_fixture;
    QByteArray m_changed;
};

QTEST_MAIN(TestKeptDocuments)
#include "tst_keptdocuments.moc"
