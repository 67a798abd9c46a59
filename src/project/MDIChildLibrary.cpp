#include "common/AppError.h"
#include "common/Names.h"
#include "common/Prompter.h"
#include "data/DocumentRecords.h"
#include "data/LibrarySchema.h"
#include "data/LibrarySource.h"
#include "data/RecordConflict.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "library/EditDoc.h"
#include "library/LibraryChanges.h"
#include "library/ShownDocument.h"
#include "library/WordFileGate.h"
#include "project/MDIChild.h"

#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTreeView>

// The project window's library side: the connection to the library (the local file
// or a team's server), the material and style trees and their commands.

namespace {

// The focused node and the open folders of a library tree, by record ID, so that
// reading the library again leaves the tree as the user had it.
struct TreeState {
    qint64 focused = -1;
    QSet<qint64> expanded;

    static qint64 idAt(const RecordTreeModel& model, const QModelIndex& node)
    {
        return model.cellText(node, QStringLiteral("ID")).toLongLong();
    }

    static void walk(const RecordTreeModel& model, const QModelIndex& parent,
                     const std::function<void(const QModelIndex&)>& visit)
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex node = model.index(row, 0, parent);
            visit(node);
            walk(model, node, visit);
        }
    }

    static TreeState of(const QTreeView& tree, const RecordTreeModel& model)
    {
        TreeState state;
        if (tree.currentIndex().isValid())
            state.focused = idAt(model, tree.currentIndex());
        walk(model, {}, [&](const QModelIndex& node) {
            if (tree.isExpanded(node))
                state.expanded.insert(idAt(model, node));
        });
        return state;
    }

    void restore(QTreeView& tree, const RecordTreeModel& model) const
    {
        walk(model, {}, [&](const QModelIndex& node) {
            const qint64 id = idAt(model, node);
            if (expanded.contains(id))
                tree.expand(node);
            if (id == focused)
                tree.setCurrentIndex(node);
        });
    }
};

} // namespace

void TFrmChild::FormShow()
{
    MaterialQuery = std::make_unique<TADOClass>(ADOConTemplet);
    StyleQuery = std::make_unique<TADOClass>(ADOConTemplet);
    m_materialModel->setDataSet(MaterialQuery->Query());
    m_styleModel->setDataSet(StyleQuery->Query());
    // A material deleted while it is shown leaves the frame with it.
    connect(MaterialQuery->Query(), &Recordset::rowAboutToBeRemoved, this, [this](int row) {
        const qint64 id = MaterialQuery->Query()->valueAt(row, QStringLiteral("ID")).toLongLong();
        if (m_document->shows(QStringLiteral("Material"), id)) {
            m_document->forget();
            PanelImage->show();
            updateDocumentState();
        }
    });
    readLibrary();
    cxTreeStyles->expandAll();
}

void TFrmChild::configureLibrary()
{
    const LibrarySource& source = LibrarySource::current();
    if (source.onServer() || !source.file().isEmpty())
        source.configure(ADOConTemplet);
    else
        ADOConTemplet.setDatabasePath(m_paths.libraryDatabase());
}

// Connects and reads both trees. A library that cannot be reached leaves them empty
// and says so above them (the start-up has told the user once already).
void TFrmChild::readLibrary()
{
    configureLibrary();
    m_lastLibraryRead.start();
    try {
        // A library file that fails is said by the queries, as it always was.
        if (ADOConTemplet.isServer() && !LibrarySchema::isPresent(ADOConTemplet.database()))
            throw AppError(
                QStringLiteral("服务器 %1 上还没有素材库：请在“资源 › 素材库设置”中上传本机的素材库。")
                    .arg(ADOConTemplet.describe()));
    } catch (const AppError& error) {
        ADOConTemplet.close();
        MaterialQuery->Query()->close();
        StyleQuery->Query()->close();
        showLibraryState(error.message());
        return;
    }
    MaterialQuery->Search(Statements::materialAll());
    StyleQuery->Search(Statements::templateAll());
    showLibraryState(MaterialQuery->Query()->isOpen() && StyleQuery->Query()->isOpen()
                         ? QString()
                         : QStringLiteral("无法读取素材库 %1。").arg(ADOConTemplet.describe()));
}

void TFrmChild::showLibraryState(const QString& problem)
{
    m_libraryProblem = problem;
    LibraryState->setText(
        problem.isEmpty()
            ? QString()
            : problem + QStringLiteral("\n按 F5 重试；设置有误时请在“资源 › 素材库设置”中修改。"));
    LibraryState->setVisible(!problem.isEmpty());
}

// A command that needs a team library meets a server that has gone with one clear
// message; a server that came back is reconnected on the way.
void TFrmChild::requireLibrary()
{
    if (!ADOConTemplet.isServer() || !MaterialQuery)
        return;
    if (ADOConTemplet.isAlive() && MaterialQuery->Query()->isOpen() && StyleQuery->Query()->isOpen())
        return;
    refreshLibrary();
    if (!m_libraryProblem.isEmpty())
        throw AppError(m_libraryProblem + QStringLiteral("\n\n素材库恢复后，按 F5 刷新，再试一次。"));
}

// Others' changes to a team library come in; the focused node and open folders stay.
void TFrmChild::refreshLibrary()
{
    if (!MaterialQuery || !StyleQuery)
        return;
    const std::optional<ShownDocument::Record> shown = m_document->record();
    if (shown && shown->table != QLatin1String("JdIndex")) {
        m_document->forget();
        PanelImage->show();
        updateDocumentState();
    }
    const TreeState materials = TreeState::of(*cxTreeMaterial, *m_materialModel);
    const TreeState styles = TreeState::of(*cxTreeStyles, *m_styleModel);
    ADOConTemplet.close();
    readLibrary();
    materials.restore(*cxTreeMaterial, *m_materialModel);
    styles.restore(*cxTreeStyles, *m_styleModel);
}

void TFrmChild::cxTreeMaterialClick()
{
    SaveShownBriefing();
    const QModelIndex focused = cxTreeMaterial->currentIndex();
    if (!focused.isValid() || !MaterialQuery)
        return;
    const int tid = m_materialModel->cellText(focused, QStringLiteral("Tid")).toInt();
    if (tid == 0) {
        FramerOffice->cancelWaiting();
        PanelImage->show();
        return;
    }
    if (tid == 2)
        showMaterial(focused);
}

void TFrmChild::showMaterial(const QPersistentModelIndex& node)
{
    PanelImage->hide();
    m_document->forget();
    // A refreshed library has new nodes: a material asked for before is not shown then.
    if (!FramerOffice->readyToShow([this, node] {
            if (node.isValid() && MaterialQuery)
                showMaterial(node);
        })) {
        updateDocumentState();
        return;
    }
    Recordset& material = *MaterialQuery->Query();
    material.moveTo(m_materialModel->recordRow(node));
    try {
        showLibraryDocument(QStringLiteral("Material"), material);
    } catch (const RecordConflict&) {
        m_document->forget();
        PanelImage->show();
        updateDocumentState();
        throw AppError(QStringLiteral("素材“%1”已被他人删除。\n按 F5 刷新素材库可以看到别人的修改。")
                           .arg(material.value(QStringLiteral("Name")).toString()));
    }
}

// A library document is only looked at here: it is never stored from this frame.
void TFrmChild::showLibraryDocument(const QString& table, Recordset& records)
{
    PanelImage->hide();
    m_document->forget();
    m_document->show({table, records.value(QStringLiteral("ID")).toLongLong(),
                      records.value(QStringLiteral("Name")).toString()},
                     records);
    FramerOffice->setReadOnly(true, QStringLiteral("素材在这里只读；要修改，请在右键菜单中选择“编辑素材”。"));
    FramerOffice->PrepareDocument(0, 1, 0);
    updateDocumentState();
}

void TFrmChild::cxTreeStylesClick()
{
    SaveShownBriefing();
}

void TFrmChild::StoreMaterialFile(const QString& path, const QByteArray& original)
{
    LibraryChanges::storeDocument(*MaterialQuery->Query(), path, original, QStringLiteral("素材"));
}

void TFrmChild::editLibraryDocument(int mode, Recordset& records)
{
    const QString file = m_paths.editTempFile();
    DocumentRecords::writeDocumentToFile(records, file);
    // What the document was, to tell someone else's change from ours.
    const QByteArray original = records.value(QStringLiteral("OLE")).toByteArray();
    TFrmEditDoc editor(mode, file, [this, mode, original](const QString& path) {
        mode == TFrmEditDoc::Material ? StoreMaterialFile(path, original) : StoreStyleFile(path, original);
    });
    editor.keepRecoveryCopies(
        {mode == TFrmEditDoc::Material ? QStringLiteral("Material") : QStringLiteral("Template"),
         records.value(QStringLiteral("ID")).toLongLong(), records.value(QStringLiteral("Name")).toString()},
        &m_recovery, libraryKey());
    // The editing frame shows the same Office bars as the project's frame.
    editor.FramerDoc->setMenubar(FramerOffice->Menubar());
    editor.FramerDoc->setToolbars(FramerOffice->Toolbars());
    editor.setWindowState(Qt::WindowMaximized); // exec() shows it, modal
    editor.exec();
}

void TFrmChild::dxBarMaterialEditClick()
{
    requireLibrary();
    if (MaterialQuery && MaterialQuery->Query()->isOpen() && MaterialQuery->Query()->currentRow() >= 0)
        editLibraryDocument(TFrmEditDoc::Material, *MaterialQuery->Query());
}

void TFrmChild::dxBarStylesEditClick()
{
    requireLibrary();
    if (StyleQuery && StyleQuery->Query()->isOpen() && StyleQuery->Query()->currentRow() >= 0)
        editLibraryDocument(TFrmEditDoc::Style, *StyleQuery->Query());
}

qint64 TFrmChild::libraryFolder(QTreeView* tree, RecordTreeModel* model) const
{
    QModelIndex node = tree->currentIndex();
    if (node.isValid() && model->cellText(node, QStringLiteral("Tid")) != QLatin1String("0"))
        node = node.parent();
    return node.isValid() ? model->cellText(node, QStringLiteral("ID")).toLongLong() : 0;
}

// A new material starts as an empty document and opens for editing at once.
void TFrmChild::dxBarMaterialNewClick()
{
    const qint64 category = libraryFolder(cxTreeMaterial, m_materialModel);
    requireLibrary();
    const QString name = askName(QStringLiteral("新建素材"), QStringLiteral("请输入新素材的名称"));
    if (name.isEmpty() || !MaterialQuery)
        return;
    Recordset& materials = *MaterialQuery->Query();
    materials.append();
    materials.setValue(QStringLiteral("Name"), name);
    materials.setValue(QStringLiteral("Pid"), category);
    materials.setValue(QStringLiteral("Tid"), 2);
    materials.setValue(QStringLiteral("OLE"), QByteArray("", 0));
    materials.post();
    cxTreeMaterial->setCurrentIndex(m_materialModel->indexOfRecordRow(materials.currentRow()));
    editLibraryDocument(TFrmEditDoc::Material, materials);
}

void TFrmChild::dxBarMaterialDirClick()
{
    const QString name = askName(QStringLiteral("新建分类"), QStringLiteral("请输入新分类的名称"));
    if (!name.isEmpty() && MaterialQuery)
        DocumentRecords::appendFolder(*MaterialQuery->Query(), name, 0);
}

void TFrmChild::dxBarMaterialDirChildClick()
{
    if (!cxTreeMaterial->currentIndex().isValid())
        return;
    const qint64 category = libraryFolder(cxTreeMaterial, m_materialModel);
    const QString name = askName(QStringLiteral("新建子分类"), QStringLiteral("请输入子分类的名称"));
    if (!name.isEmpty() && MaterialQuery)
        DocumentRecords::appendFolder(*MaterialQuery->Query(), name, category);
}

// A new style: a chosen Word file, or an empty document when no file is chosen.
void TFrmChild::dxBarStyles_AddStyleClick()
{
    const qint64 folder = libraryFolder(cxTreeStyles, m_styleModel);
    requireLibrary();
    const QString name = askName(QStringLiteral("新增样式"), QStringLiteral("请输入新样式的名称"));
    if (name.isEmpty() || !StyleQuery)
        return;
    const QString file = Prompter::current().openFile({QStringLiteral("打开"),
                                                       {},
                                                       QStringLiteral("OFFICE文件(*.Doc)|*.Doc;*.Docx;*.Jdb"),
                                                       QStringLiteral("Doc")});
    if (!file.isEmpty())
        WordFileGate::require(file, QStringLiteral("没有新增样式"));
    QByteArray document("", 0);
    if (!file.isEmpty()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(file, in.errorString()));
        document = in.readAll();
    }
    Recordset& styles = *StyleQuery->Query();
    styles.append();
    styles.setValue(QStringLiteral("Name"), name);
    styles.setValue(QStringLiteral("Pid"), folder);
    styles.setValue(QStringLiteral("Tid"), 1);
    styles.setValue(QStringLiteral("OLE"), document);
    styles.post();
}

void TFrmChild::StoreStyleFile(const QString& path, const QByteArray& original)
{
    LibraryChanges::storeDocument(*StyleQuery->Query(), path, original, QStringLiteral("样式"));
}
