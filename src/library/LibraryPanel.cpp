/*
 * Builds the library panel: a material tree and a style tree, each a RecordTreeModel over a result
 * set read through one connection, with their popup menus and the handlers that create, edit and
 * recover library records. open() creates the two query holders and gives their result sets to the
 * models, then read() configures the connection and runs both searches, or shows why it could not.
 * refresh() closes the connection and reads again, keeping each tree's focus and open folders. The
 * handlers here call requireLibrary() first, which reconnects a lost server or throws. Editing
 * writes the record's document to a temporary file and stores it back through LibraryChanges, with
 * the bytes it started from.
 */
#include "library/LibraryPanel.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Names.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "data/ADOClass.h"
#include "data/DocumentRecords.h"
#include "data/LibrarySchema.h"
#include "data/LibrarySource.h"
#include "data/ProjectLocation.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/RecoveryCopies.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "import/FolderImportCommands.h"
#include "library/EditDoc.h"
#include "library/LibraryChanges.h"
#include "library/LibraryTreeCommands.h"
#include "library/RecordTree.h"
#include "library/WordFileGate.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The column holding a record's kind as a number; the models show it, and new records are written
// with it.
const QString kindColumn{RecordKind::Column};

// The model gives cell text, so the kind is parsed back to a number; text that is not a number
// gives 0, which matches no kind tested here.
int kindOf(const RecordTreeModel& model, const QModelIndex& node)
{
    return model.cellText(node, kindColumn).toInt();
}

// Minutes are enough for the recovery question: a copy saved at 14:05:37 is shown as 14:05.
QString when(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Both models link rows by ID and the parent's Pid; the column lists differ between the two trees.
// The models are children of the panel. The label gets its parent when it is added to the layout
// below.
LibraryPanel::LibraryPanel(const ProgramPaths& paths, const RecoveryCopies& recovery, QWidget* parent)
    : QWidget(parent)
    , m_paths(paths)
    , m_recovery(recovery)
    , m_materialModel(new RecordTreeModel({QStringLiteral("ID"),
                                           QStringLiteral("Pid"),
                                           -1,
                                           {QStringLiteral("Name"), kindColumn, QStringLiteral("ID")}},
                                          this))
    , m_styleModel(new RecordTreeModel(
          {QStringLiteral("ID"),
           QStringLiteral("Pid"),
           -1,
           {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Pid"), kindColumn}},
          this))
    , m_state(new QLabel)
{
    setObjectName(QStringLiteral("PanelLibrary"));
    // The image delegates are keyed by strings, so the kind numbers are turned into text here.
    const auto kind = [](int kind) { return QString::number(kind); };
    m_materialTree =
        new RecordTree(QStringLiteral("cxTreeMaterial"), m_materialModel,
                       new NodeImageDelegate({{kind(RecordKind::Category), RecordTree::folderImages},
                                              {kind(RecordKind::Material), {4, 5, false}}}));
    m_styleTree =
        new RecordTree(QStringLiteral("cxTreeStyles"), m_styleModel,
                       new NodeImageDelegate({{kind(RecordKind::Category), RecordTree::folderImages},
                                              {kind(RecordKind::Style), {6, -1, false}}}));
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("cxPageIndex"));
    pages->addTab(m_materialTree, QIcon(QStringLiteral(":/pictures/node-4.svg")), QStringLiteral("素材管理"));
    pages->addTab(m_styleTree, QIcon(QStringLiteral(":/pictures/node-6.svg")), QStringLiteral("样式管理"));
    m_state->setObjectName(QStringLiteral("LibraryState"));
    m_state->setWordWrap(true);
    m_state->setContentsMargins(6, 4, 6, 4);
    m_state->setStyleSheet(QStringLiteral("color: #a00000;"));
    // Hidden until showState() is given a problem.
    m_state->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_state);
    // The stretch gives the tabs all spare height; the label keeps only what its text needs.
    column->addWidget(pages, 1);

    // The menus bind keys and signals on the trees, so the trees must exist first.
    buildMenus();
    connect(m_materialTree, &QTreeView::clicked, this, &LibraryPanel::materialClicked);
    connect(m_styleTree, &QTreeView::clicked, this, &LibraryPanel::styleClicked);
    // Another library chosen in the settings: this window follows at once.
    connect(&LibrarySource::current(), &LibrarySource::changed, this, [this] {
        // Before open() there is nothing to read again; open() does the first read.
        if (isOpen())
            runCommand([this] { refresh(); });
    });
}

// The trees let go of the result sets before these go.
LibraryPanel::~LibraryPanel()
{
    // Nothing from the library source or the materials result set may reach the panel while it is
    // taken apart, so those connections go first. Then the models drop their result sets before
    // the query holders that own them are destroyed.
    disconnect(&LibrarySource::current(), nullptr, this, nullptr);
    m_materialModel->setDataSet(nullptr);
    m_styleModel->setDataSet(nullptr);
    if (m_materials)
        disconnect(m_materials->Query(), nullptr, this, nullptr);
    m_materials.reset();
    m_styles.reset();
}

QTreeView* LibraryPanel::materialTree() const
{
    return m_materialTree;
}

QTreeView* LibraryPanel::styleTree() const
{
    return m_styleTree;
}

void LibraryPanel::buildMenus()
{
    // The commands get the result set through a callback because the query holders exist only
    // after open(); before that the callback gives null. The texts are the rename prompt, the kind
    // that may be deleted, the two parts of the delete question, the import message and the kind's
    // name.
    m_materialCommands = new LibraryTreeCommands(
        *m_materialTree, *m_materialModel, [this] { return m_materials ? m_materials->Query() : nullptr; },
        {QStringLiteral("请输入新素材的名称"), RecordKind::Material, QStringLiteral("当前选择的素材："),
         QStringLiteral("您真的要删除此素材吗？"), QStringLiteral("导入交底素材成功!"),
         QStringLiteral("素材")},
        this);
    m_styleCommands = new LibraryTreeCommands(
        *m_styleTree, *m_styleModel, [this] { return m_styles ? m_styles->Query() : nullptr; },
        {QStringLiteral("请输入新样式的名称"), RecordKind::Style, QStringLiteral("当前选择的样式："),
         QStringLiteral("您真的要删除此样式吗？"), QStringLiteral("导入交底样式成功!"),
         QStringLiteral("样式")},
        this);

    // One popup per tree, shown where the user clicked; the click point is in viewport
    // coordinates, so it is mapped to the screen.
    const auto menu = [this](QTreeView* tree, const char* name) {
        auto* popup = new QMenu(this);
        popup->setObjectName(QString::fromLatin1(name));
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [tree, popup](const QPoint& at) { popup->popup(tree->viewport()->mapToGlobal(at)); });
        return popup;
    };
    // Each action runs its handler through runCommand. The status tip drops the mnemonic marker:
    // "新建素材(&A)" becomes "新建素材(A)".
    const auto item = [this](QMenu* popup, const char* name, const char* caption, bool separatorBefore,
                             std::function<void()> handler) {
        if (separatorBefore)
            popup->addSeparator();
        const QString text = QString::fromUtf8(caption);
        QAction* action = popup->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setStatusTip(QString(text).remove(u'&'));
        connect(action, &QAction::triggered, this, [handler] { runCommand(handler); });
        return action;
    };
    // The lambdas below capture these pointers, not the panel.
    LibraryTreeCommands* materials = m_materialCommands;
    LibraryTreeCommands* styles = m_styleCommands;
    m_materialMenu = menu(m_materialTree, "dxBarPopupMenuMaterial");
    item(m_materialMenu, "dxBarMaterialNew", "新建素材(&A)", false, [this] { dxBarMaterialNewClick(); });
    item(m_materialMenu, "dxBarMaterialDir", "新建分类(&S)", false, [this] { dxBarMaterialDirClick(); });
    item(m_materialMenu, "dxBarMaterialDirChild", "新建子分类(&C)", false,
         [this] { dxBarMaterialDirChildClick(); });
    m_materialTree->bindKeys(
        item(m_materialMenu, "dxBarMaterialDel", "删除 (&D)", true, [materials] { materials->remove(); }),
        RecordTree::deleteKeys);
    m_materialTree->bindKeys(item(m_materialMenu, "dxBarMaterialReName", "重命名(&R)", false,
                                  [materials] { materials->rename(); }),
                             RecordTree::renameKeys);
    item(m_materialMenu, "dxBarMaterialGuide", "导入素材(&G)", true,
         [materials] { materials->importFile(); });
    item(m_materialMenu, "dxBarMaterialEdit", "编辑素材(&E)", false, [this] { dxBarMaterialEditClick(); });
    // m_writing stays true for the whole import, and the rollback resets it even when the import
    // throws, so windowActivated() does not read again during the import's transaction. When
    // records were made, the library is read again and the tree expands to the new ones; when none
    // were made, nothing is reread.
    item(m_materialMenu, "dxBarMaterialImportFolder", "导入文件夹(&M)…", true, [this] {
        requireLibrary();
        const QScopedValueRollback writing(m_writing, true);
        const QList<qint64> made =
            LibraryFolderImport::run(m_materialTree->window(), m_connection,
                                     folderOf(m_materialTree, m_materialModel), Prompter::current());
        if (made.isEmpty())
            return;
        refresh();
        m_materialTree->expandRecords(made);
    });
    // The library is read again only when at least one material was converted.
    item(m_materialMenu, "dxBarMaterialConvert", "转换旧格式素材(&V)…", false, [this] {
        requireLibrary();
        const QScopedValueRollback writing(m_writing, true);
        if (MaterialConversionCommand::run(m_materialTree->window(), m_connection, Prompter::current()) > 0)
            refresh();
    });
    m_styleMenu = menu(m_styleTree, "dxBarPopupMenuStyles");
    item(m_styleMenu, "dxBarStyles_AddStyle", "新增样式(&S)", false, [this] { dxBarStyles_AddStyleClick(); });
    m_styleTree->bindKeys(
        item(m_styleMenu, "dxBarStyles_Rename", "重命名(&R)", true, [styles] { styles->rename(); }),
        RecordTree::renameKeys);
    m_styleTree->bindKeys(
        item(m_styleMenu, "dxBarStyles_Delete", "删除(&D)", false, [styles] { styles->remove(); }),
        RecordTree::deleteKeys);
    // The show keys raise the same signals as a click, so the window shows the node the same way.
    m_materialTree->bindShowKeys(this, [this] { emit materialClicked(); });
    m_styleTree->bindShowKeys(this, [this] { emit styleClicked(); });
    item(m_styleMenu, "dxBarStyles_Guide", "导入样式(&G)", true, [styles] { styles->importFile(); });
    item(m_styleMenu, "dxBarStylesEdit", "编辑样式(&E)", false, [this] { dxBarStylesEditClick(); });
    for (QMenu* popup : {m_materialMenu, m_styleMenu}) {
        QAction* refreshItem = item(popup, "LibraryRefreshItem", "刷新(&F)", true, [this] { refresh(); });
        // Shown here; the project window's 刷新 takes the key anywhere in it.
        refreshItem->setShortcut(QKeySequence(Qt::Key_F5));
        refreshItem->setShortcutContext(Qt::WidgetShortcut);
    }
}

// isOpen() turns true here, before read(), so a library that fails to read still counts as open
// and F5 can retry. The models must have their result sets before the first search fills them.
void LibraryPanel::open()
{
    m_materials = std::make_unique<TADOClass>(m_connection);
    m_styles = std::make_unique<TADOClass>(m_connection);
    m_materialModel->setDataSet(m_materials->Query());
    m_styleModel->setDataSet(m_styles->Query());
    // A material deleted while it is shown leaves the frame with it.
    connect(m_materials->Query(), &Recordset::rowAboutToBeRemoved, this, [this](int row) {
        emit recordGone(QString(TableName::Materials),
                        m_materials->Query()->valueAt(row, QStringLiteral("ID")).toLongLong());
    });
    read();
    // The style tree opens fully; the material tree keeps its folders closed.
    m_styleTree->expandAll();
}

// A server, or a library file chosen in the settings, configures the connection itself; otherwise
// the program's own library database is used.
void LibraryPanel::configure()
{
    const LibrarySource& source = LibrarySource::current();
    if (source.onServer() || !source.file().isEmpty())
        source.configure(m_connection);
    else
        m_connection.setDatabasePath(m_paths.libraryDatabase());
}

// Connects and reads both trees. A library that cannot be reached leaves them empty
// and says so above them (the start-up has told the user once already).
void LibraryPanel::read()
{
    // The timer starts before connecting, so windowActivated()'s two seconds count from the start
    // of this read.
    configure();
    m_lastRead.start();
    // A server without the library schema is reported with the server's description; the catch
    // closes the connection and both result sets, so the trees show nothing.
    try {
        // A library file that fails is said by the queries, as it always was.
        if (m_connection.isServer() && !LibrarySchema::isPresent(m_connection.database()))
            throw AppError(
                QStringLiteral("服务器 %1 上还没有素材库：请在“资源 › 素材库设置”中上传本机的素材库。")
                    .arg(m_connection.describe()));
    } catch (const AppError& error) {
        m_connection.close();
        m_materials->Query()->close();
        m_styles->Query()->close();
        showState(error.message());
        return;
    }
    // With a library file that fails, the searches leave their result sets closed, and the message
    // below tells which library.
    m_materials->Search(Statements::materialAll());
    m_styles->Search(Statements::templateAll());
    // Either result set still closed counts as a failure; both open clears the message.
    showState(m_materials->Query()->isOpen() && m_styles->Query()->isOpen()
                  ? QString()
                  : QStringLiteral("无法读取素材库 %1。").arg(m_connection.describe()));
}

// m_problem keeps the bare message for requireLibrary(); only the label adds the F5 hint.
void LibraryPanel::showState(const QString& problem)
{
    m_problem = problem;
    m_state->setText(problem.isEmpty()
                         ? QString()
                         : problem +
                               QStringLiteral("\n按 F5 重试；设置有误时请在“资源 › 素材库设置”中修改。"));
    m_state->setVisible(!problem.isEmpty());
}

// A file library, or a panel not yet opened, needs no check. A live server with both result sets
// open goes ahead. Otherwise the library is read again; if that still fails, the read's problem is
// thrown with a hint to retry.
void LibraryPanel::requireLibrary()
{
    if (!m_connection.isServer() || !isOpen())
        return;
    if (m_connection.isAlive() && m_materials->Query()->isOpen() && m_styles->Query()->isOpen())
        return;
    refresh();
    if (!m_problem.isEmpty())
        throw AppError(m_problem + QStringLiteral("\n\n素材库恢复后，按 F5 刷新，再试一次。"));
}

// Others' changes to a team library come in; the focused node and open folders stay.
void LibraryPanel::refresh()
{
    // rereading is raised before the connection closes, so documents shown from the library go
    // first. The tree states are taken before the read and put back after it.
    if (!isOpen())
        return;
    emit rereading();
    const RecordTree::State materials = m_materialTree->state();
    const RecordTree::State styles = m_styleTree->state();
    m_connection.close();
    read();
    m_materialTree->restore(materials);
    m_styleTree->restore(styles);
}

// Coming back to the window brings in what the team changed meanwhile; not while a
// dialog is up, and not again right after a read.
void LibraryPanel::windowActivated()
{
    // Only a team library that is open is read again on activation, and not when the last read
    // began 2000 ms or less ago: a read begun 1.5 s earlier means nothing happens. The check for a
    // modal dialog and for a writing command is made on the next turn of the event loop.
    if (!m_connection.isServer() || !isOpen() || (m_lastRead.isValid() && m_lastRead.elapsed() <= 2000))
        return;
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::activeModalWidget() && !m_writing)
            runCommand([this] { refresh(); });
    });
}

// Recovery copies are filed under this key, so offerRecoveryCopies() and editDocument() must use
// the same one.
QString LibraryPanel::key() const
{
    return ProjectLocation::of(m_connection).key();
}

// None is given for no focus, a closed panel, or a node whose kind is neither category nor
// material.
LibraryPanel::Choice LibraryPanel::focusedMaterial() const
{
    const QModelIndex focused = m_materialTree->currentIndex();
    if (!focused.isValid() || !isOpen())
        return {};
    const int kind = kindOf(*m_materialModel, focused);
    if (kind != RecordKind::Category && kind != RecordKind::Material)
        return {};
    return {kind == RecordKind::Category ? Choice::Category : Choice::Material,
            m_materialModel->cellText(focused, QStringLiteral("ID")).toLongLong(),
            m_materialModel->cellText(focused, QStringLiteral("Name"))};
}

// The model's nodes are searched one by one for the ID. The result is the same result set the tree
// shows, moved to that record, so the caller changes the tree's current row too.
Recordset* LibraryPanel::material(qint64 id) const
{
    if (!isOpen())
        return nullptr;
    for (const QModelIndex& node : m_materialModel->nodes()) {
        if (m_materialModel->cellText(node, QStringLiteral("ID")).toLongLong() != id)
            continue;
        Recordset& materials = *m_materials->Query();
        materials.moveTo(m_materialModel->recordRow(node));
        return &materials;
    }
    return nullptr;
}

// Each copy that is answered, yes or no, is discarded after its question. A record that has gone
// throws before the discard, which ends the loop and leaves that copy and the ones after it for
// the next time.
void LibraryPanel::offerRecoveryCopies()
{
    for (const RecoveryCopies::Copy& copy : m_recovery.leftFor(key())) {
        const bool style = copy.table == TableName::Styles;
        const QString question =
            QStringLiteral("%1“%2”有 %3 时尚未存入素材库的修改（程序上次没有正常结束）。\n\n"
                           "要恢复这些修改吗？选择“否”将放弃它们。")
                .arg(style ? QStringLiteral("样式") : QStringLiteral("素材"), copy.name, when(copy.saved));
        if (Prompter::current().question(QStringLiteral("恢复"), question)) {
            TADOClass record(m_connection);
            record.Search(style ? Statements::templateById(copy.id) : Statements::materialById(copy.id));
            if (!record.Query()->isOpen() || record.Query()->recordCount() == 0)
                throw AppError(QStringLiteral("“%1”已不在素材库中，无法恢复。").arg(copy.name));
            DocumentRecords::storeFileIntoRecord(*record.Query(), copy.file);
        }
        m_recovery.discard(copy);
    }
}

// The materials result set is on the record being edited, so the store goes into that record.
void LibraryPanel::StoreMaterialFile(const QString& path, const QByteArray& original)
{
    LibraryChanges::storeDocument(*m_materials->Query(), path, original, QStringLiteral("素材"));
}

void LibraryPanel::StoreStyleFile(const QString& path, const QByteArray& original)
{
    LibraryChanges::storeDocument(*m_styles->Query(), path, original, QStringLiteral("样式"));
}

// The document goes to a temporary file for the editor. Saves come back through StoreMaterialFile
// or StoreStyleFile, chosen by mode. Recovery copies are named by table, record ID and name under
// the library's key. exec() blocks until the editor closes.
void LibraryPanel::editDocument(int mode, Recordset& records)
{
    const QString file = m_paths.editTempFile();
    DocumentRecords::writeDocumentToFile(records, file);
    // What the document was, to tell someone else's change from ours.
    const QByteArray original = records.value(QStringLiteral("OLE")).toByteArray();
    // original is captured by value, so each save made in one editing session is compared with the
    // document as it was when the session began.
    TFrmEditDoc editor(mode, file, [this, mode, original](const QString& path) {
        mode == TFrmEditDoc::Material ? StoreMaterialFile(path, original) : StoreStyleFile(path, original);
    });
    editor.keepRecoveryCopies(
        {mode == TFrmEditDoc::Material ? QString(TableName::Materials) : QString(TableName::Styles),
         records.value(QStringLiteral("ID")).toLongLong(), records.value(QStringLiteral("Name")).toString()},
        &m_recovery, key());
    if (m_barsFrom) {
        editor.FramerDoc->setMenubar(m_barsFrom->Menubar());
        editor.FramerDoc->setToolbars(m_barsFrom->Toolbars());
    }
    editor.setWindowState(Qt::WindowMaximized); // exec() shows it, modal
    editor.exec();
}

// Editing needs an open panel, an open result set and a current row; otherwise the click does
// nothing.
void LibraryPanel::dxBarMaterialEditClick()
{
    requireLibrary();
    if (isOpen() && m_materials->Query()->isOpen() && m_materials->Query()->currentRow() >= 0)
        editDocument(TFrmEditDoc::Material, *m_materials->Query());
}

void LibraryPanel::dxBarStylesEditClick()
{
    requireLibrary();
    if (isOpen() && m_styles->Query()->isOpen() && m_styles->Query()->currentRow() >= 0)
        editDocument(TFrmEditDoc::Style, *m_styles->Query());
}

// For a focused document the folder is its parent node. A material under category 12 gives 12; a
// document at the top level has no valid parent and gives 0, as does no focus.
qint64 LibraryPanel::folderOf(QTreeView* tree, RecordTreeModel* model) const
{
    QModelIndex node = tree->currentIndex();
    if (node.isValid() && kindOf(*model, node) != RecordKind::Category)
        node = node.parent();
    return node.isValid() ? model->cellText(node, QStringLiteral("ID")).toLongLong() : 0;
}

// A cancelled prompt gives an empty name; so can a name that storedName() empties, and callers
// then do nothing.
QString LibraryPanel::askName(const QString& caption, const QString& prompt)
{
    QString name;
    if (!Prompter::current().promptForName(caption, prompt, name))
        return {};
    return storedName(name);
}

// A new material starts as an empty document and opens for editing at once.
void LibraryPanel::dxBarMaterialNewClick()
{
    // The folder is taken before requireLibrary(), which may read the library again.
    const qint64 category = folderOf(m_materialTree, m_materialModel);
    requireLibrary();
    const QString name = askName(QStringLiteral("新建素材"), QStringLiteral("请输入新素材的名称"));
    // The panel is checked again after the prompt.
    if (name.isEmpty() || !isOpen())
        return;
    Recordset& materials = *m_materials->Query();
    materials.append();
    materials.setValue(QStringLiteral("Name"), name);
    materials.setValue(QStringLiteral("Pid"), category);
    materials.setValue(kindColumn, RecordKind::Material);
    // The new material holds an empty document until the editor stores one.
    materials.setValue(QStringLiteral("OLE"), QByteArray("", 0));
    materials.post();
    // The new record becomes the focused node before the editor opens on it.
    m_materialTree->setCurrentIndex(m_materialModel->indexOfRecordRow(materials.currentRow()));
    editDocument(TFrmEditDoc::Material, materials);
}

// A category made here goes to the top level, under parent 0.
void LibraryPanel::dxBarMaterialDirClick()
{
    requireLibrary();
    const QString name = askName(QStringLiteral("新建分类"), QStringLiteral("请输入新分类的名称"));
    if (!name.isEmpty() && isOpen())
        DocumentRecords::appendFolder(*m_materials->Query(), name, 0);
}

void LibraryPanel::dxBarMaterialDirChildClick()
{
    // A sub-category needs a focused node to put it under.
    if (!m_materialTree->currentIndex().isValid())
        return;
    const qint64 category = folderOf(m_materialTree, m_materialModel);
    requireLibrary();
    const QString name = askName(QStringLiteral("新建子分类"), QStringLiteral("请输入子分类的名称"));
    if (!name.isEmpty() && isOpen())
        DocumentRecords::appendFolder(*m_materials->Query(), name, category);
}

// A new style: a chosen Word file, or an empty document when no file is chosen.
void LibraryPanel::dxBarStyles_AddStyleClick()
{
    // As with materials, the folder is read before requireLibrary() can read the library again.
    const qint64 folder = folderOf(m_styleTree, m_styleModel);
    requireLibrary();
    const QString name = askName(QStringLiteral("新增样式"), QStringLiteral("请输入新样式的名称"));
    if (name.isEmpty() || !isOpen())
        return;
    const QString file = Prompter::current().openFile({QStringLiteral("打开"),
                                                       {},
                                                       QStringLiteral("OFFICE文件(*.Doc)|*.Doc;*.Docx;*.Jdb"),
                                                       QStringLiteral("Doc")});
    // Only a chosen file is checked; without one the style starts as an empty document.
    if (!file.isEmpty())
        WordFileGate::require(file, QStringLiteral("没有新增样式"));
    QByteArray document("", 0);
    if (!file.isEmpty()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("无法读取文件“%1”：%2").arg(file, in.errorString()));
        document = in.readAll();
    }
    // Unlike a new material, a new style is not opened for editing.
    Recordset& styles = *m_styles->Query();
    styles.append();
    styles.setValue(QStringLiteral("Name"), name);
    styles.setValue(QStringLiteral("Pid"), folder);
    styles.setValue(kindColumn, RecordKind::Style);
    styles.setValue(QStringLiteral("OLE"), document);
    styles.post();
}
