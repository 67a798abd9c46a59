/*
 * Builds a project in a temporary program folder and opens project windows on it for tests. The
 * constructor sets a GcInfo value, then adds through the document index a folder holding two
 * briefings made from the extracted style, plus one more top-level record, keeping their IDs in
 * public fields. open() shows a window and waits for it to load. node(), click(), type() and
 * shape() act on that window's index tree and document pane. document() reads a record's stored
 * content back from the project file.
 */
#include "support/ProjectFixture.h"

#include "data/Connection.h"
#include "data/DocumentRecords.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "support/LibraryDocuments.h"
#include "support/TreeShape.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

// folder is declared before project, so the folder already exists when newProject() runs.
ProjectFixture::ProjectFixture()
    : project(folder.newProject())
{
    const QString style = folder.filePath(QStringLiteral("style.docx"));
    extractStyle(style);
    Connection connection(project);
    connection.execute({QStringLiteral("UPDATE GcInfo SET Value=? WHERE Sign=?"),
                        {QStringLiteral("滨江花园"), QStringLiteral("工程名称")}});
    Recordset index(connection);
    index.open(Statements::indexAll());
    folderId = DocumentRecords::appendFolder(index, QStringLiteral("模板工程"), 0);
    first = DocumentRecords::appendBriefing(index, QStringLiteral("模板安装交底"), folderId, style);
    second = DocumentRecords::appendBriefing(index, QStringLiteral("模板拆除交底"), folderId, style);
    // This record is appended directly rather than through DocumentRecords, with Tid 2. Its ID is
    // read back after post().
    index.append();
    index.setValue(QStringLiteral("Name"), QStringLiteral("其他"));
    index.setValue(QStringLiteral("Pid"), 0);
    index.setValue(QStringLiteral("Tid"), 2);
    index.post();
    other = index.value(QStringLiteral("ID")).toLongLong();
}

ProjectFixture::~ProjectFixture()
{
    // Each window is closed here, before its unique_ptr deletes it.
    for (auto& window : m_windows)
        window->closeAgreed();
}

TFrmChild* ProjectFixture::open(int tag)
{
    auto window = std::make_unique<TFrmChild>(folder.paths());
    window->setLocation(ProjectLocation::ofFile(project));
    window->Tag = tag;
    // The spy exists before show(), so a load that finishes while the window is shown is still
    // caught. If the window does not load within five seconds, the whole test program ends.
    QSignalSpy loaded(window.get(), &TFrmChild::loaded);
    window->resize(1000, 700);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || !loaded.wait(5000))
        qFatal("the project window did not load");
    // Expanding the tree gives every node a row on screen for click().
    window->indexTree()->expandAll();
    m_windows.push_back(std::move(window));
    return m_windows.back().get();
}

QModelIndex ProjectFixture::node(TFrmChild* window, qint64 id)
{
    auto* model = qobject_cast<RecordTreeModel*>(window->indexTree()->model());
    // A linear search on the ID column. It returns an invalid index when no node has the ID.
    for (const QModelIndex& candidate : model->nodes()) {
        if (model->cellText(candidate, QStringLiteral("ID")).toLongLong() == id)
            return candidate;
    }
    return {};
}

void ProjectFixture::click(TFrmChild* window, qint64 id)
{
    const QModelIndex target = node(window, id);
    // A failed QVERIFY here returns from click() only, with the test marked failed.
    QVERIFY(target.isValid());
    window->indexTree()->expandAll();
    // Clicks the centre of the node's row, then checks that the click made that node current.
    const QRect area = window->indexTree()->visualRect(target);
    QTest::mouseClick(window->indexTree()->viewport(), Qt::LeftButton, {}, area.center());
    QCOMPARE(window->indexTree()->currentIndex(), target);
}

void ProjectFixture::type(TFrmChild* window, const char* text)
{
    DocumentView* view = window->documentPane().frame().view();
    view->setFocus();
    QTest::keyClicks(view, text);
    // Polls until the document's text holds the typed characters, which are read as Latin-1.
    QTRY_VERIFY(window->documentPane().frame().document()->text().contains(QString::fromLatin1(text)));
}

QByteArray ProjectFixture::document(qint64 id) const
{
    Connection connection(project);
    Recordset record(connection);
    record.open(Statements::indexById(id));
    // Each call opens a new connection. The result is an empty array when no record has the ID.
    return record.recordCount() == 0 ? QByteArray() : record.value(QStringLiteral("OLE")).toByteArray();
}

QString ProjectFixture::shape(TFrmChild* window)
{
    return treeShape(*window->indexTree()->model());
}
