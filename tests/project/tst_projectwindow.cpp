#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "project/GcInfo.h"
#include "project/MDIChild.h"
#include "project/NodeImageDelegate.h"
#include "support/DocxReader.h"
#include "support/EngineForTests.h"
#include "support/Files.h"
#include "support/LibraryDocuments.h"
#include "support/ProjectFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

class TestProjectWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_fixture = std::make_unique<ProjectFixture>();
    }

    void cleanup()
    {
        m_fixture.reset();
        m_prompter.reset();
    }

    void clickShowsTheBriefingWithTheOverview()
    {
        TFrmChild* window = open();
        QCOMPARE(window->ProjectFields.valueOf(QStringLiteral("工程名称")), QStringLiteral("滨江花园"));
        QVERIFY(window->PanelImage->isVisible());
        click(window, m_fixture->first);
        QVERIFY(window->PanelImage->isHidden());
        QCOMPARE(window->FramerOffice->DocumentPath(),
                 m_fixture->folder.paths().tempDocument(window->TempNumber()));
        QCOMPARE(window->FramerOffice->document()->bookmarkText(QStringLiteral("工程名称")),
                 QStringLiteral("滨江花园"));
        QVERIFY(!window->FramerOffice->DocumentModified());

        // A folder shows the picture panel; the document stays open behind it.
        click(window, m_fixture->folderId);
        QVERIFY(window->PanelImage->isVisible());
        QVERIFY(!window->FramerOffice->DocumentPath().isEmpty());

        // A record of another kind does nothing and shows no picture.
        const QString shown = window->FramerOffice->DocumentPath();
        click(window, m_fixture->other);
        QVERIFY(window->PanelImage->isVisible());
        QCOMPARE(window->FramerOffice->DocumentPath(), shown);
        auto* images = qobject_cast<NodeImageDelegate*>(window->cxDBTreeIndex->itemDelegate());
        QCOMPARE(images->imageFor(QStringLiteral("2"), false, false), -1);
        QCOMPARE(images->imageFor(QStringLiteral("0"), true, false), 1);
        QCOMPARE(images->imageFor(QStringLiteral("1"), false, true), 5);
    }

    void rightPressRunsTheClickStep()
    {
        TFrmChild* window = open();
        window->cxDBTreeIndex->expandAll();
        const QRect area = window->cxDBTreeIndex->visualRect(node(window, m_fixture->first));
        QTest::mousePress(window->cxDBTreeIndex->viewport(), Qt::MiddleButton, {}, area.center());
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        QTest::mousePress(window->cxDBTreeIndex->viewport(), Qt::RightButton, {}, area.center());
        QCOMPARE(window->cxDBTreeIndex->currentIndex(), node(window, m_fixture->first));
        QVERIFY(!window->FramerOffice->DocumentPath().isEmpty());
        QVERIFY(window->PanelImage->isHidden());
    }

    void editsAreStoredWhenTheFocusMoves_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }

    void editsAreStoredWhenTheFocusMoves()
    {
        QFETCH(bool, byKeyboard);
        TFrmChild* window = open();
        const QByteArray untouched = document(m_fixture->second);
        click(window, m_fixture->first);
        type(window, "Edited");
        if (byKeyboard) {
            window->cxDBTreeIndex->setFocus();
            QTest::keyClick(window->cxDBTreeIndex, Qt::Key_Down);
            QVERIFY(window->FramerOffice->DocumentPath().isEmpty()); // stored and closed
        } else {
            click(window, m_fixture->second);
        }
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Edited")));
        QCOMPARE(document(m_fixture->second), untouched);
    }

    void unchangedBriefingIsNotRewritten()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_fixture->first);
        click(window, m_fixture->first);
        click(window, m_fixture->second);
        QCOMPARE(document(m_fixture->first), before);
    }

    void secondClickKeepsUnsavedChanges()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Kept");
        click(window, m_fixture->first);
        QVERIFY(window->FramerOffice->document()->text().contains(QStringLiteral("Kept")));
        QVERIFY(DocxReader::text(document(m_fixture->first)).contains(QStringLiteral("Kept")));
    }

    void anotherDocumentIsNeverStoredIntoTheBriefing()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_fixture->first);
        click(window, m_fixture->first);
        // A library document takes the frame while the briefing keeps the focus.
        const QString material = m_fixture->folder.filePath(QStringLiteral("material.docx"));
        extractMaterial(material);
        window->FramerOffice->OpenDocument(material);
        type(window, "Material");
        click(window, m_fixture->second);
        QCOMPARE(document(m_fixture->first), before);
    }

    void closeQuestion()
    {
        TFrmChild* window = open();
        click(window, m_fixture->first);
        type(window, "Closing");
        const QString temp = m_fixture->folder.paths().tempDocument(window->TempNumber());
        QVERIFY(QFile::exists(temp));

        m_prompter->queueQuestion(false);
        QVERIFY(!window->close());
        QVERIFY(DocxReader::text(document(m_fixture->first))
                    .contains(QStringLiteral("Closing")));    // stored all the same
        QCOMPARE(window->FramerOffice->DocumentPath(), temp); // and still on screen
        QVERIFY(!window->FramerOffice->DocumentModified());

        m_prompter->queueQuestion(true);
        QVERIFY(window->close());
        QVERIFY(!QFile::exists(temp));
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|墨川工程交底文件：\n\n") +
                                                    m_fixture->project +
                                                    QStringLiteral("\n\n您真的要关闭此文件吗?"));
    }

    void twoWindowsOnOneFile()
    {
        TFrmChild* first = open();
        TFrmChild* second = open();
        QVERIFY(first->TempNumber() != second->TempNumber());
        click(first, m_fixture->first);
        click(second, m_fixture->second);
        QVERIFY(first->FramerOffice->DocumentPath() != second->FramerOffice->DocumentPath());
        QVERIFY(QFile::exists(first->FramerOffice->DocumentPath()));
        QVERIFY(QFile::exists(second->FramerOffice->DocumentPath()));
    }

    void newProjectAsksForItsOverview()
    {
        QTimer fillIn;
        connect(&fillIn, &QTimer::timeout, this, [] {
            auto* overview = qobject_cast<TFrmGcInfo*>(QApplication::activeModalWidget());
            if (!overview)
                return;
            QAbstractItemModel* grid = overview->cxTreeGcInfo()->model();
            for (int row = 0; row < grid->rowCount(); ++row) {
                if (grid->index(row, 0).data().toString() == QStringLiteral("施工单位"))
                    grid->setData(grid->index(row, 1), QStringLiteral("华东建设集团"));
            }
            overview->BtnOKClick();
        });
        fillIn.start(20);
        TFrmChild* window = open(2);
        fillIn.stop();
        QCOMPARE(window->ProjectFields.valueOf(QStringLiteral("施工单位")), QStringLiteral("华东建设集团"));
        click(window, m_fixture->first);
        QCOMPARE(window->FramerOffice->document()->bookmarkText(QStringLiteral("施工单位")),
                 QStringLiteral("华东建设集团"));
    }

    void overviewKeepsOnlyStoredRows()
    {
        Connection project(m_fixture->project);
        {
            TFrmGcInfo overview(project);
            QAbstractItemModel* grid = overview.cxTreeGcInfo()->model();
            grid->setData(grid->index(0, 1), QStringLiteral("第一行"));
            overview.cxTreeGcInfo()->setCurrentIndex(grid->index(1, 1)); // leaving the row stores it
            grid->setData(grid->index(1, 1), QStringLiteral("第二行"));
            overview.reject(); // the row being edited is dropped
        }
        Recordset entries(project);
        entries.open(Statements::projectInfoAll());
        QCOMPARE(entries.valueAt(0, QStringLiteral("Value")).toString(), QStringLiteral("第一行"));
        QVERIFY(entries.valueAt(1, QStringLiteral("Value")).toString() != QStringLiteral("第二行"));
    }

    void brokenProjectFile()
    {
        QFile::remove(m_fixture->project);
        QVERIFY(writeFile(m_fixture->project, "not a database"));
        TFrmChild* window = open();
        QCOMPARE(window->cxDBTreeIndex->model()->rowCount(), 0);
        QVERIFY(m_prompter->messages().contains(QStringLiteral("系统提示|执行SQL查询操作失败，请检查！")));
        m_prompter->queueQuestion(true);
        QVERIFY(window->close());
    }

    void unreadableBriefingIsReported()
    {
        Connection project(m_fixture->project);
        project.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"),
                         {QByteArray("garbage"), m_fixture->first}});
        TFrmChild* window = open();
        click(window, m_fixture->first);
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        QCOMPARE(document(m_fixture->first), QByteArray("garbage"));
    }

private:
    TFrmChild* open(int tag = 0) { return m_fixture->open(tag); }
    QByteArray document(qint64 id) const { return m_fixture->document(id); }
    static void click(TFrmChild* window, qint64 id) { ProjectFixture::click(window, id); }
    static void type(TFrmChild* window, const char* text) { ProjectFixture::type(window, text); }
    static QModelIndex node(TFrmChild* window, qint64 id) { return ProjectFixture::node(window, id); }

    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ProjectFixture> m_fixture;
};

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
