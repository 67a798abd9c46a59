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
#include "support/ScriptedPrompter.h"
#include "support/TempProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

// A project window over a small project: a folder with two briefings made from the
// bundled style, and a record of an unknown kind.
class TestProjectWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useTestEngineProfile(); }

    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->isValid());
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_project = m_folder->newProject();
        const QString style = m_folder->filePath(QStringLiteral("style.docx"));
        extractStyle(style);
        Connection project(m_project);
        project.execute({QStringLiteral("UPDATE GcInfo SET Value=? WHERE Sign=?"),
                         {QStringLiteral("滨江花园"), QStringLiteral("工程名称")}});
        Recordset index(project);
        index.open(Statements::indexAll());
        m_folderId = DocumentRecords::appendFolder(index, QStringLiteral("模板工程"), 0);
        m_first = DocumentRecords::appendBriefing(index, QStringLiteral("模板安装交底"), m_folderId, style);
        m_second = DocumentRecords::appendBriefing(index, QStringLiteral("模板拆除交底"), m_folderId, style);
        index.append();
        index.setValue(QStringLiteral("Name"), QStringLiteral("其他"));
        index.setValue(QStringLiteral("Pid"), 0);
        index.setValue(QStringLiteral("Tid"), 2);
        index.post();
        m_other = index.value(QStringLiteral("ID")).toLongLong();
    }

    void cleanup()
    {
        for (auto& window : m_windows) {
            window->closeAgreed();
            window.reset();
        }
        m_windows.clear();
        m_prompter.reset();
        m_folder.reset();
    }

    void clickShowsTheBriefingWithTheOverview()
    {
        TFrmChild* window = open();
        QCOMPARE(window->ProjectFields.valueOf(QStringLiteral("工程名称")), QStringLiteral("滨江花园"));
        QVERIFY(window->PanelImage->isVisible());
        click(window, m_first);
        QVERIFY(window->PanelImage->isHidden());
        QCOMPARE(window->FramerOffice->DocumentPath(), m_folder->paths().tempDocument(window->TempNumber()));
        QCOMPARE(window->FramerOffice->document()->bookmarkText(QStringLiteral("工程名称")), QStringLiteral("滨江花园"));
        QVERIFY(!window->FramerOffice->DocumentModified());

        // A folder shows the picture panel; the document stays open behind it.
        click(window, m_folderId);
        QVERIFY(window->PanelImage->isVisible());
        QVERIFY(!window->FramerOffice->DocumentPath().isEmpty());

        // A record of another kind does nothing and shows no picture.
        const QString shown = window->FramerOffice->DocumentPath();
        click(window, m_other);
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
        const QRect area = window->cxDBTreeIndex->visualRect(node(window, m_first));
        QTest::mousePress(window->cxDBTreeIndex->viewport(), Qt::MiddleButton, {}, area.center());
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        QTest::mousePress(window->cxDBTreeIndex->viewport(), Qt::RightButton, {}, area.center());
        QCOMPARE(window->cxDBTreeIndex->currentIndex(), node(window, m_first));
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
        const QByteArray untouched = document(m_second);
        click(window, m_first);
        type(window, "Edited");
        if (byKeyboard) {
            window->cxDBTreeIndex->setFocus();
            QTest::keyClick(window->cxDBTreeIndex, Qt::Key_Down);
            QVERIFY(window->FramerOffice->DocumentPath().isEmpty()); // stored and closed
        } else {
            click(window, m_second);
        }
        QVERIFY(DocxReader::text(document(m_first)).contains(QStringLiteral("Edited")));
        QCOMPARE(document(m_second), untouched);
    }

    void unchangedBriefingIsNotRewritten()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_first);
        click(window, m_first);
        click(window, m_second);
        QCOMPARE(document(m_first), before);
    }

    void secondClickKeepsUnsavedChanges()
    {
        TFrmChild* window = open();
        click(window, m_first);
        type(window, "Kept");
        click(window, m_first);
        QVERIFY(window->FramerOffice->document()->text().contains(QStringLiteral("Kept")));
        QVERIFY(DocxReader::text(document(m_first)).contains(QStringLiteral("Kept")));
    }

    void anotherDocumentIsNeverStoredIntoTheBriefing()
    {
        TFrmChild* window = open();
        const QByteArray before = document(m_first);
        click(window, m_first);
        // A library document takes the frame while the briefing keeps the focus.
        const QString material = m_folder->filePath(QStringLiteral("material.docx"));
        extractMaterial(material);
        window->FramerOffice->OpenDocument(material);
        type(window, "Material");
        click(window, m_second);
        QCOMPARE(document(m_first), before);
    }

    void closeQuestion()
    {
        TFrmChild* window = open();
        click(window, m_first);
        type(window, "Closing");
        const QString temp = m_folder->paths().tempDocument(window->TempNumber());
        QVERIFY(QFile::exists(temp));

        m_prompter->queueQuestion(false);
        QVERIFY(!window->close());
        QVERIFY(DocxReader::text(document(m_first)).contains(QStringLiteral("Closing"))); // stored all the same
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());

        m_prompter->queueQuestion(true);
        QVERIFY(window->close());
        QVERIFY(!QFile::exists(temp));
        QCOMPARE(m_prompter->messages().last(), QStringLiteral("提示|墨川工程交底文件：\n\n") + m_project +
                                                    QStringLiteral("\n\n您真的要关闭此文件吗?"));
    }

    void twoWindowsOnOneFile()
    {
        TFrmChild* first = open();
        TFrmChild* second = open();
        QVERIFY(first->TempNumber() != second->TempNumber());
        click(first, m_first);
        click(second, m_second);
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
        click(window, m_first);
        QCOMPARE(window->FramerOffice->document()->bookmarkText(QStringLiteral("施工单位")),
                 QStringLiteral("华东建设集团"));
    }

    void overviewKeepsOnlyStoredRows()
    {
        Connection project(m_project);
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
        QFile::remove(m_project);
        QVERIFY(writeFile(m_project, "not a database"));
        TFrmChild* window = open();
        QCOMPARE(window->cxDBTreeIndex->model()->rowCount(), 0);
        QVERIFY(m_prompter->messages().contains(QStringLiteral("系统提示|执行SQL查询操作失败，请检查！")));
        m_prompter->queueQuestion(true);
        QVERIFY(window->close());
    }

    void unreadableBriefingIsReported()
    {
        Connection project(m_project);
        project.execute({QStringLiteral("UPDATE JdIndex SET OLE=? WHERE ID=?"), {QByteArray("garbage"), m_first}});
        TFrmChild* window = open();
        click(window, m_first);
        QCOMPARE(m_prompter->calls().last().kind, ScriptedPrompter::Kind::Error);
        QVERIFY(window->FramerOffice->DocumentPath().isEmpty());
        QCOMPARE(document(m_first), QByteArray("garbage"));
    }

private:
    TFrmChild* open(int tag = 0)
    {
        auto window = std::make_unique<TFrmChild>(m_folder->paths());
        window->setWindowTitle(m_project);
        window->Tag = tag;
        QSignalSpy loaded(window.get(), &TFrmChild::loaded);
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !loaded.wait(5000))
            qFatal("the project window did not load");
        m_windows.push_back(std::move(window));
        return m_windows.back().get();
    }

    static QModelIndex node(TFrmChild* window, qint64 id)
    {
        auto* model = qobject_cast<RecordTreeModel*>(window->cxDBTreeIndex->model());
        for (const QModelIndex& candidate : model->nodes()) {
            if (model->cellText(candidate, QStringLiteral("ID")).toLongLong() == id)
                return candidate;
        }
        return {};
    }

    void click(TFrmChild* window, qint64 id)
    {
        const QModelIndex target = node(window, id);
        QVERIFY(target.isValid());
        window->cxDBTreeIndex->expandAll();
        const QRect area = window->cxDBTreeIndex->visualRect(target);
        QTest::mouseClick(window->cxDBTreeIndex->viewport(), Qt::LeftButton, {}, area.center());
        QCOMPARE(window->cxDBTreeIndex->currentIndex(), target);
    }

    void type(TFrmChild* window, const char* text)
    {
        DocumentView* view = window->FramerOffice->view();
        view->setFocus();
        QTest::keyClicks(view, text);
        QTRY_VERIFY(window->FramerOffice->document()->text().contains(QString::fromLatin1(text)));
    }

    QByteArray document(qint64 id) const
    {
        Connection project(m_project);
        Recordset record(project);
        record.open(Statements::indexById(id));
        return record.value(QStringLiteral("OLE")).toByteArray();
    }

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::vector<std::unique_ptr<TFrmChild>> m_windows;
    QString m_project;
    qint64 m_folderId = 0;
    qint64 m_first = 0;
    qint64 m_second = 0;
    qint64 m_other = 0;
};

QTEST_MAIN(TestProjectWindow)
#include "tst_projectwindow.moc"
