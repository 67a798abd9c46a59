#include "project/MDIChild.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "common/VerifiedFile.h"
#include "data/DocumentRecords.h"
#include "data/LibrarySource.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "generation/AutoJD.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/JDStyles.h"
#include "generation/WorkerBriefingMaker.h"
#include "library/EditDoc.h"
#include "library/LibraryTreeCommands.h"
#include "library/ShownDocument.h"
#include "library/WordFileGate.h"
#include "project/FindIndex.h"
#include "project/GcInfo.h"
#include "project/NodeImageDelegate.h"
#include "project/PaneKeys.h"
#include "project/PdfBookCommand.h"
#include "project/PromptForName.h"
#include "project/TempNumbers.h"
#include "resources/Fonts.h"
#include "search/ProjectSearch.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString indexTable = QStringLiteral("JdIndex");
constexpr int folderTid = 0;
constexpr int briefingTid = 1;

// A tree that tells whether its focus is moving by a key press (the user walking it)
// rather than by the mouse or by code.
class RecordTree : public QTreeView {
public:
    bool movingByKeyboard() const { return m_keyPress; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QScopedValueRollback<bool> pressing(m_keyPress, true);
        QTreeView::keyPressEvent(event);
    }

private:
    bool m_keyPress = false;
};

bool movedByKeyboard(const QTreeView* tree)
{
    const auto* records = dynamic_cast<const RecordTree*>(tree);
    return records && records->movingByKeyboard();
}

QTreeView* makeTree(const char* name, RecordTreeModel* model, NodeImageDelegate* images)
{
    auto* tree = new RecordTree;
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setSortingEnabled(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setUniformRowHeights(true);
    tree->setModel(model);
    tree->setItemDelegate(images);
    // The name column is as wide as its longest visible name, so deep nodes scroll
    // sideways instead of being cut off; the tooltip gives the whole name.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setTextElideMode(Qt::ElideNone);
    for (int column = 1; column < model->columnCount(); ++column)
        tree->setColumnHidden(column, true);
    Fonts::cxTreeSelected(*tree);
    return tree;
}

const NodeImageDelegate::Kind folderImages{0, 1, true};

// A key that runs a command on the tree's focused node while the tree has the focus;
// a popup item shows its key beside the caption.
void bindTreeKeys(QTreeView* tree, QAction* action, const QList<QKeySequence>& keys)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    tree->addAction(action);
}

const QList<QKeySequence> deleteKeys{QKeySequence(Qt::Key_Delete)};
const QList<QKeySequence> renameKeys{QKeySequence(Qt::Key_F2)};
const QList<QKeySequence> showKeys{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};

// Enter shows the focused node, as a click does.
void bindShowKeys(QTreeView* tree, QObject* context, const std::function<void()>& show)
{
    auto* action = new QAction(tree);
    QObject::connect(action, &QAction::triggered, context, [show] { runCommand(show); });
    bindTreeKeys(tree, action, showKeys);
}

// Recovery copies are keyed by the database file, however its path was spelled.
QString canonicalKey(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

QString when(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

TFrmChild::TFrmChild(const ProgramPaths& paths, QWidget* parent)
    : QWidget(parent)
    , FramerOffice(new TFramerControl)
    , PanelImage(new QLabel)
    , PanelHint(new QLabel(PanelImage))
    , m_paths(paths)
    , m_tempNumber(TempNumbers::take())
    , m_indexModel(new RecordTreeModel(
          {QStringLiteral("ID"),
           QStringLiteral("Pid"),
           -1,
           {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("Pid"), QStringLiteral("ID")}},
          this))
    , m_materialModel(
          new RecordTreeModel({QStringLiteral("ID"),
                               QStringLiteral("Pid"),
                               -1,
                               {QStringLiteral("Name"), QStringLiteral("Tid"), QStringLiteral("ID")}},
                              this))
    , m_styleModel(new RecordTreeModel(
          {QStringLiteral("ID"),
           QStringLiteral("Pid"),
           -1,
           {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Pid"), QStringLiteral("Tid")}},
          this))
{
    setObjectName(QStringLiteral("FrmChild"));
    setWindowTitle(QStringLiteral("FrmChild"));
    setFont(Fonts::dialog());
    resize(846, 552);

    cxDBTreeIndex =
        makeTree("cxDBTreeIndex", m_indexModel,
                 new NodeImageDelegate(
                     {{QStringLiteral("0"), folderImages}, {QStringLiteral("1"), {4, 5, false}}}, this));
    cxTreeMaterial =
        makeTree("cxTreeMaterial", m_materialModel,
                 new NodeImageDelegate(
                     {{QStringLiteral("0"), folderImages}, {QStringLiteral("2"), {4, 5, false}}}, this));
    cxTreeStyles =
        makeTree("cxTreeStyles", m_styleModel,
                 new NodeImageDelegate(
                     {{QStringLiteral("0"), folderImages}, {QStringLiteral("1"), {6, -1, false}}}, this));

    FramerOffice->setObjectName(QStringLiteral("FramerOffice"));
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setAlignment(Qt::AlignCenter);
    PanelImage->setAutoFillBackground(true);
    PanelImage->setStyleSheet(QStringLiteral("background: white;"));
    PanelImage->setPixmap(QIcon(QStringLiteral(":/pictures/panel.svg")).pixmap(QSize(480, 260)));
    // Below the picture, while the project holds nothing yet.
    PanelHint->setObjectName(QStringLiteral("PanelHint"));
    PanelHint->setText(QStringLiteral("工程还是空的。请先在左侧“工程目录”中点右键，"
                                      "选择“新建文件夹”，或选择“自动生成交底”从素材库生成交底。"));
    PanelHint->setWordWrap(true);
    PanelHint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Centred with a spacing the picture's height and more above it, so the text
    // stands just below the centred picture.
    auto* hintLayout = new QVBoxLayout(PanelImage);
    hintLayout->setContentsMargins(24, 0, 24, 0);
    hintLayout->addStretch(1);
    hintLayout->addSpacing(260 + 64);
    hintLayout->addWidget(PanelHint);
    hintLayout->addStretch(1);
    PanelHint->hide();

    // The picture panel lies over the frame; a document stays open behind it.
    auto* documentArea = new QWidget;
    documentArea->setObjectName(QStringLiteral("PanelCell"));
    auto* stack = new QStackedLayout(documentArea);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(FramerOffice);
    stack->addWidget(PanelImage);
    stack->setCurrentWidget(PanelImage);

    m_document = new ShownDocument(*FramerOffice, m_paths.tempDocument(m_tempNumber), this);
    connect(m_document, &ShownDocument::changesChanged, this, &TFrmChild::updateDocumentState);
    connect(m_document, &ShownDocument::recordChanged, this, &TFrmChild::updateDocumentState);
    FramerOffice->setSaveHandler([this] { SaveNow(); });
    DocumentState = new QLabel;
    DocumentState->setObjectName(QStringLiteral("DocumentState"));
    DocumentState->setContentsMargins(6, 2, 6, 2);
    auto* documentColumn = new QWidget;
    auto* column = new QVBoxLayout(documentColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(documentArea, 1);
    column->addWidget(DocumentState);
    SearchState = new QLabel;
    SearchState->setObjectName(QStringLiteral("SearchState"));
    SearchState->setContentsMargins(6, 2, 6, 2);
    SearchState->hide();
    column->addWidget(SearchState);

    new PaneCycle(this, [this]() -> QList<QWidget*> {
        auto* library = findChild<QTabWidget*>(QStringLiteral("cxPageIndex"));
        return {cxDBTreeIndex, library ? library->currentWidget() : nullptr,
                PanelImage->isHidden() ? FramerOffice : nullptr};
    });
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("cxSplitter1"));
    split->setHandleWidth(8);
    split->addWidget(buildIndexPanel());
    split->addWidget(documentColumn);
    split->setStretchFactor(1, 1);
    split->setSizes({265, 581});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(cxDBTreeIndex->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFrmChild::focusedNodeChanged);
    connect(cxDBTreeIndex, &QTreeView::clicked, this,
            [this] { runCommand([this] { cxDBTreeIndexClick(); }); });
    m_keyboardShow = new QTimer(this);
    m_keyboardShow->setObjectName(QStringLiteral("KeyboardShowTimer"));
    m_keyboardShow->setInterval(keyboardShowDelay);
    m_keyboardShow->setSingleShot(true);
    connect(m_keyboardShow, &QTimer::timeout, this, [this] { runCommand([this] { cxDBTreeIndexClick(); }); });
    connect(m_indexModel, &QAbstractItemModel::modelReset, this, &TFrmChild::updatePanelHint);
    connect(m_indexModel, &QAbstractItemModel::rowsInserted, this, &TFrmChild::updatePanelHint);
    connect(m_indexModel, &QAbstractItemModel::rowsRemoved, this, &TFrmChild::updatePanelHint);
    cxDBTreeIndex->viewport()->installEventFilter(this);
    buildIndexMenu();
    buildLibraryMenus();
    // Another library chosen in the settings: this window follows at once.
    connect(&LibrarySource::current(), &LibrarySource::changed, this, [this] {
        if (MaterialQuery)
            runCommand([this] { refreshLibrary(); });
    });
    connect(cxTreeMaterial, &QTreeView::clicked, this,
            [this] { runCommand([this] { cxTreeMaterialClick(); }); });
    connect(cxTreeStyles, &QTreeView::clicked, this, [this] { runCommand([this] { cxTreeStylesClick(); }); });

    TimerLoadindex.setInterval(500);
    TimerLoadindex.setSingleShot(true);
    connect(&TimerLoadindex, &QTimer::timeout, this,
            [this] { runCommand([this] { TimerLoadindexTimer(); }); });
}

TFrmChild::~TFrmChild()
{
    TempNumbers::release(m_tempNumber);
}

void TFrmChild::setReadOnly(const QString& reason)
{
    m_readOnly = true;
    m_readOnlyReason = reason;
}

void TFrmChild::buildIndexMenu()
{
    dxBarPMenuIndex = new QMenu(this);
    dxBarPMenuIndex->setObjectName(QStringLiteral("dxBarPMenuIndex"));
    const struct {
        const char* name;
        const char* caption;
        bool separatorBefore;
        void (TFrmChild::*handler)();
    } items[] = {
        {"dxBarAutoJD", "自动生成交底(&U)", false, &TFrmChild::dxBarAutoJDClick},
        {"dxBarNewJD", "新建空白交底(&N)", false, &TFrmChild::dxBarNewJDClick},
        {"dxBarAddDir", "新建文件夹(&I)", true, &TFrmChild::dxBarAddDirClick},
        {"dxBarAddDirChild", "新建子文件夹(&C)", false, &TFrmChild::dxBarAddDirChildClick},
        {"dxBarDelDoc", "删除(&D)", true, &TFrmChild::dxBarDelDocClick},
        {"dxBarReNameDoc", "重命名(&R)", false, &TFrmChild::dxBarReNameDocClick},
        {"dxBarFindDoc", "查找(&F)", false, &TFrmChild::dxBarFindDocClick},
        {"dxBarPrintDoc", "全部打印(&P)", true, &TFrmChild::dxBarPrintDocClick},
        {"dxBarExportAllPdf", "全部导出PDF(&B)…", false, &TFrmChild::dxBarExportAllPdfClick},
        {"dxBarGcInfo", "工程概况(&G)", false, &TFrmChild::dxBarGcInfoClick},
    };
    for (const auto& item : items) {
        if (item.separatorBefore)
            dxBarPMenuIndex->addSeparator();
        const QString caption = QString::fromUtf8(item.caption);
        QAction* action = dxBarPMenuIndex->addAction(caption);
        action->setObjectName(QString::fromLatin1(item.name));
        action->setStatusTip(QString(caption).remove(u'&'));
        const auto handler = item.handler;
        connect(action, &QAction::triggered, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    }
    bindTreeKeys(cxDBTreeIndex, dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarDelDoc")),
                 deleteKeys);
    bindTreeKeys(cxDBTreeIndex, dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarReNameDoc")),
                 renameKeys);
    bindShowKeys(cxDBTreeIndex, this, [this] { cxDBTreeIndexClick(); });
    // Ctrl+F in the index finds briefings; in the document it is the document's own find.
    bindTreeKeys(cxDBTreeIndex, dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarFindDoc")),
                 {QKeySequence(Qt::CTRL | Qt::Key_F)});
    for (const bool backward : {false, true}) {
        auto* walk = new QAction(this);
        walk->setObjectName(backward ? QStringLiteral("ContentHitPrevious")
                                     : QStringLiteral("ContentHitNext"));
        walk->setShortcut(backward ? QKeySequence(Qt::SHIFT | Qt::Key_F3) : QKeySequence(Qt::Key_F3));
        walk->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(walk, &QAction::triggered, this, [this, backward] {
            if (!m_contentHit.isEmpty() && m_document->record() && PanelImage->isHidden())
                TFrmFindIndex::selectInDocument(*FramerOffice->document(), m_contentHit, backward);
        });
        addAction(walk);
    }
    cxDBTreeIndex->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxDBTreeIndex, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { dxBarPMenuIndex->popup(cxDBTreeIndex->viewport()->mapToGlobal(at)); });
    bindContextMenuKey(cxDBTreeIndex);
}

void TFrmChild::buildLibraryMenus()
{
    m_materialCommands = new LibraryTreeCommands(
        *cxTreeMaterial, *m_materialModel,
        [this] { return MaterialQuery ? MaterialQuery->Query() : nullptr; },
        {QStringLiteral("请输入新素材的名称"), 2, QStringLiteral("当前选择的素材："),
         QStringLiteral("您真的要删除此素材吗？"), QStringLiteral("导入交底素材成功!"),
         QStringLiteral("素材")},
        this);
    m_styleCommands = new LibraryTreeCommands(
        *cxTreeStyles, *m_styleModel, [this] { return StyleQuery ? StyleQuery->Query() : nullptr; },
        {QStringLiteral("请输入新样式的名称"), 1, QStringLiteral("当前选择的样式："),
         QStringLiteral("您真的要删除此样式吗？"), QStringLiteral("导入交底样式成功!"),
         QStringLiteral("样式")},
        this);

    const auto menu = [this](QTreeView* tree, const char* name) {
        auto* popup = new QMenu(this);
        popup->setObjectName(QString::fromLatin1(name));
        bindContextMenuKey(tree);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this,
                [tree, popup](const QPoint& at) { popup->popup(tree->viewport()->mapToGlobal(at)); });
        return popup;
    };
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
    LibraryTreeCommands* materials = m_materialCommands;
    LibraryTreeCommands* styles = m_styleCommands;
    dxBarPopupMenuMaterial = menu(cxTreeMaterial, "dxBarPopupMenuMaterial");
    item(dxBarPopupMenuMaterial, "dxBarMaterialNew", "新建素材(&A)", false,
         [this] { dxBarMaterialNewClick(); });
    item(dxBarPopupMenuMaterial, "dxBarMaterialDir", "新建分类(&S)", false,
         [this] { dxBarMaterialDirClick(); });
    item(dxBarPopupMenuMaterial, "dxBarMaterialDirChild", "新建子分类(&C)", false,
         [this] { dxBarMaterialDirChildClick(); });
    bindTreeKeys(cxTreeMaterial,
                 item(dxBarPopupMenuMaterial, "dxBarMaterialDel", "删除 (&D)", true,
                      [materials] { materials->remove(); }),
                 deleteKeys);
    bindTreeKeys(cxTreeMaterial,
                 item(dxBarPopupMenuMaterial, "dxBarMaterialReName", "重命名(&R)", false,
                      [materials] { materials->rename(); }),
                 renameKeys);
    item(dxBarPopupMenuMaterial, "dxBarMaterialGuide", "导入素材(&G)", true,
         [materials] { materials->importFile(); });
    item(dxBarPopupMenuMaterial, "dxBarMaterialEdit", "编辑素材(&E)", false,
         [this] { dxBarMaterialEditClick(); });
    dxBarPopupMenuStyles = menu(cxTreeStyles, "dxBarPopupMenuStyles");
    item(dxBarPopupMenuStyles, "dxBarStyles_AddStyle", "新增样式(&S)", false,
         [this] { dxBarStyles_AddStyleClick(); });
    bindTreeKeys(
        cxTreeStyles,
        item(dxBarPopupMenuStyles, "dxBarStyles_Rename", "重命名(&R)", true, [styles] { styles->rename(); }),
        renameKeys);
    bindTreeKeys(
        cxTreeStyles,
        item(dxBarPopupMenuStyles, "dxBarStyles_Delete", "删除(&D)", false, [styles] { styles->remove(); }),
        deleteKeys);
    bindShowKeys(cxTreeMaterial, this, [this] { cxTreeMaterialClick(); });
    bindShowKeys(cxTreeStyles, this, [this] { cxTreeStylesClick(); });
    item(dxBarPopupMenuStyles, "dxBarStyles_Guide", "导入样式(&G)", true, [styles] { styles->importFile(); });
    item(dxBarPopupMenuStyles, "dxBarStylesEdit", "编辑样式(&E)", false, [this] { dxBarStylesEditClick(); });
    for (QMenu* popup : {dxBarPopupMenuMaterial, dxBarPopupMenuStyles}) {
        QAction* refresh = item(popup, "LibraryRefreshItem", "刷新(&F)", true, [this] { refreshLibrary(); });
        refresh->setShortcut(
            QKeySequence(Qt::Key_F5)); // shown here; the library panel's action takes the key
        refresh->setShortcutContext(Qt::WidgetShortcut);
    }
}

QWidget* TFrmChild::buildIndexPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelIndex"));
    auto* title = new QLabel(QStringLiteral("工程目录"));
    title->setObjectName(QStringLiteral("Panel1"));
    title->setFixedHeight(20);
    title->setAlignment(Qt::AlignCenter);
    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("cxPageIndex"));
    pages->addTab(cxTreeMaterial, QIcon(QStringLiteral(":/pictures/node-4.svg")), QStringLiteral("素材管理"));
    pages->addTab(cxTreeStyles, QIcon(QStringLiteral(":/pictures/node-6.svg")), QStringLiteral("样式管理"));
    LibraryState = new QLabel;
    LibraryState->setObjectName(QStringLiteral("LibraryState"));
    LibraryState->setWordWrap(true);
    LibraryState->setContentsMargins(6, 4, 6, 4);
    LibraryState->setStyleSheet(QStringLiteral("color: #a00000;"));
    LibraryState->hide();
    auto* library = new QWidget;
    library->setObjectName(QStringLiteral("PanelLibrary"));
    auto* libraryColumn = new QVBoxLayout(library);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    libraryColumn->setSpacing(0);
    libraryColumn->addWidget(LibraryState);
    libraryColumn->addWidget(pages, 1);
    // F5 anywhere in the library's half reads it again.
    auto* refresh = new QAction(library);
    refresh->setObjectName(QStringLiteral("LibraryRefresh"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QAction::triggered, this, [this] { runCommand([this] { refreshLibrary(); }); });
    library->addAction(refresh);
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("cxSplitter2"));
    split->setHandleWidth(8);
    split->addWidget(cxDBTreeIndex);
    split->addWidget(library);
    split->setStretchFactor(0, 1);
    split->setSizes({200, 328});
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(split, 1);
    return panel;
}

void TFrmChild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        runCommand([this] { FormShow(); });
        TimerLoadindex.start();
    }
}

void TFrmChild::TimerLoadindexTimer()
{
    TimerLoadindex.stop();
    ADOConFile.setReadOnly(m_readOnly);
    ADOConFile.setDatabasePath(windowTitle());
    IndexQuery = std::make_unique<TADOFileClass>(ADOConFile);
    InfoQuery = std::make_unique<TADOFileClass>(ADOConFile);
    IndexQuery->Search(Statements::indexAll());
    m_indexModel->setDataSet(IndexQuery->Query());
    connect(IndexQuery->Query(), &Recordset::currentRowChanged, this, &TFrmChild::followIndexCursor);
    startSearch();
    if (Tag == 2)
        dxBarGcInfoClick();
    else
        LoadProjectFields();
    emit loaded();
    FramerOffice->SetFrameMode(8);
    if (!m_readOnly) {
        m_document->keepRecoveryCopies(&m_recovery, projectKey());
        OfferRecoveryCopies();
    }
}

// A record appended to the index becomes the focused node.
void TFrmChild::followIndexCursor(int row)
{
    const QModelIndex node = m_indexModel->indexOfRecordRow(row);
    if (node.isValid() && node != cxDBTreeIndex->currentIndex())
        cxDBTreeIndex->setCurrentIndex(node);
}

void TFrmChild::focusedNodeChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_revertingFocus)
        return;
    bool stored = false;
    runCommand([&] {
        cxDBTreeIndexFocusedNodeChanged(previous);
        stored = true;
    });
    if (stored && movedByKeyboard(cxDBTreeIndex)) {
        // Walking the index with the keys shows where it stops, not every node passed.
        m_keyboardShow->start();
    } else if (!stored) {
        // The changes could not be stored: the click that moved the focus does not go
        // on, and the focus goes back to the briefing on screen once the tree has
        // finished moving it.
        m_keyboardShow->stop();
        m_storeRefused = true;
        QTimer::singleShot(0, this, [this] {
            m_storeRefused = false;
            const QModelIndex shown = shownBriefingNode();
            if (!shown.isValid())
                return;
            m_revertingFocus = true;
            cxDBTreeIndex->setCurrentIndex(shown);
            m_revertingFocus = false;
            const int row = m_indexModel->recordRow(shown);
            if (row >= 0 && IndexQuery && IndexQuery->Query()->isOpen())
                IndexQuery->Query()->moveTo(row);
        });
    }
    // The index's current record follows the focused node, whatever became of the store.
    runCommand([&] {
        const int row = m_indexModel->recordRow(current);
        if (row >= 0 && IndexQuery && IndexQuery->Query()->isOpen() &&
            row != IndexQuery->Query()->currentRow())
            IndexQuery->Query()->moveTo(row);
    });
}

QModelIndex TFrmChild::shownBriefingNode() const
{
    const auto& record = m_document->record();
    if (!record || record->table != indexTable)
        return {};
    for (const QModelIndex& node : m_indexModel->nodes()) {
        if (m_indexModel->cellText(node, QStringLiteral("ID")).toLongLong() == record->id)
            return node;
    }
    return {};
}

void TFrmChild::cxDBTreeIndexClick()
{
    m_keyboardShow->stop(); // a click or Enter shows at once
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid() || !IndexQuery || m_storeRefused)
        return;
    const int tid = m_indexModel->cellText(focused, QStringLiteral("Tid")).toInt();
    if (tid == folderTid) {
        FramerOffice->cancelWaiting();
        PanelImage->show();
        updateDocumentState();
        return;
    }
    if (tid != briefingTid)
        return;
    const qint64 id = m_indexModel->cellText(focused, QStringLiteral("ID")).toLongLong();
    // The briefing on screen stays, and what was typed into it goes to its record.
    if (m_document->shows(indexTable, id)) {
        PanelImage->hide();
        SaveShownBriefing();
        updateDocumentState();
        return;
    }
    // What is on screen goes to its record first; if it cannot, nothing moves on.
    SaveShownBriefing();
    showBriefing(id);
}

void TFrmChild::showBriefing(qint64 id)
{
    PanelImage->hide();
    m_document->forget();
    // While the engine starts, the last briefing asked for is shown once it runs.
    if (!FramerOffice->readyToShow([this, id] { showBriefing(id); })) {
        updateDocumentState();
        return;
    }
    InfoQuery->Search(Statements::indexById(id));
    if (!InfoQuery->Query()->isOpen() || InfoQuery->Query()->recordCount() == 0)
        return;
    Recordset& record = *InfoQuery->Query();
    m_document->show({indexTable, id, record.value(QStringLiteral("Name")).toString()}, record);
    FramerOffice->setReadOnly(m_readOnly, m_readOnlyReason);
    FramerOffice->PrepareDocument(0, 1, 0);
    ApplyProjectFields();
    // The overview values are not a change of the briefing's own.
    FramerOffice->setDocumentModified(false);
    updateDocumentState();
}

void TFrmChild::cxDBTreeIndexFocusedNodeChanged(const QModelIndex& previous)
{
    if (!previous.isValid() || m_indexModel->cellText(previous, QStringLiteral("Tid")) != QLatin1String("1"))
        return;
    const qint64 id = m_indexModel->cellText(previous, QStringLiteral("ID")).toLongLong();
    // Only this briefing's own document goes into its record.
    if (!m_document->shows(indexTable, id) || !m_document->hasChanges())
        return;
    SaveShownBriefing();
    // Stored: the document leaves the frame, as the next click shows another one.
    m_document->forget();
}

qint64 TFrmChild::postBriefing(qint64 id, const QString& name, const QString& file)
{
    InfoQuery->Search(Statements::indexById(id));
    if (!InfoQuery->Query()->isOpen())
        throw AppError(QStringLiteral("无法读取交底“%1”的记录，修改没有保存。").arg(name));
    if (InfoQuery->Query()->recordCount() > 0) {
        DocumentRecords::storeFileIntoRecord(*InfoQuery->Query(), file);
        noteSearch([&](ProjectSearch& search) { search.noteStoredFile(id, name, file); });
        return id;
    }
    const QString question = QStringLiteral("交底“%1”已不在工程中（已被删除），所做的修改无法存回原处。\n\n"
                                            "要把它保存为一个新的交底吗？选择“否”将放弃这些修改。")
                                 .arg(name);
    if (!Prompter::current().question(QStringLiteral("提示"), question))
        return 0;
    const qint64 added = DocumentRecords::appendBriefing(*IndexQuery->Query(), name, 0, file);
    noteSearch([&](ProjectSearch& search) { search.noteStoredFile(added, name, file); });
    return added;
}

void TFrmChild::SaveShownBriefing()
{
    const auto& record = m_document->record();
    if (m_readOnly || !record || record->table != indexTable || !InfoQuery)
        return;
    const ShownDocument::Record shown = *record;
    qint64 storedIn = shown.id;
    m_document->store([&](const QString& file) { storedIn = postBriefing(shown.id, shown.name, file); });
    if (storedIn == 0) { // the briefing was deleted and its changes given up
        m_document->forget();
        PanelImage->show();
    } else if (storedIn != shown.id) {
        m_document->tie({indexTable, storedIn, shown.name});
    }
    updateDocumentState();
}

void TFrmChild::SaveNow()
{
    const auto& record = m_document->record();
    if (!record)
        return;
    if (record->table != indexTable) {
        Prompter::current().information(
            QStringLiteral("提示"),
            QStringLiteral("素材和样式在这里只能查看；要修改，请在右键菜单中选择“编辑”。"));
        return;
    }
    requireWritable();
    SaveShownBriefing();
}

bool TFrmChild::HasUnstoredChanges() const
{
    return m_document->hasChanges();
}

void TFrmChild::updateDocumentState()
{
    const auto& record = m_document->record();
    // Behind the picture panel (a folder is focused) no document is in sight.
    if (!record || !PanelImage->isHidden()) {
        DocumentState->clear();
        return;
    }
    const QString kind = record->table == indexTable ? QStringLiteral("交底") : QStringLiteral("素材");
    QString state;
    if (m_readOnly || record->table != indexTable)
        state = QStringLiteral("只读");
    else if (m_document->hasChanges())
        state = QStringLiteral("有尚未保存的修改（Ctrl+S 保存）");
    else
        state = QStringLiteral("已保存");
    DocumentState->setText(QStringLiteral("%1“%2”：%3").arg(kind, record->name, state));
}

void TFrmChild::requireWritable() const
{
    if (m_readOnly)
        throw AppError(QStringLiteral("工程以只读方式打开，不能修改。\n\n") + m_readOnlyReason);
}

QString TFrmChild::projectKey() const
{
    return canonicalKey(windowTitle());
}

void TFrmChild::OfferRecoveryCopies()
{
    if (m_readOnly || !IndexQuery || !IndexQuery->Query()->isOpen())
        return;
    for (const RecoveryCopies::Copy& copy : m_recovery.leftFor(projectKey())) {
        if (copy.table != indexTable)
            continue;
        const QString question =
            QStringLiteral("交底“%1”有 %2 时尚未存入工程的修改（程序上次没有正常结束）。\n\n"
                           "要恢复这些修改吗？选择“否”将放弃它们。")
                .arg(copy.name, when(copy.saved));
        if (Prompter::current().question(QStringLiteral("恢复"), question)) {
            if (m_document->shows(indexTable, copy.id))
                m_document->forget();
            postBriefing(copy.id, copy.name, copy.file);
        }
        m_recovery.discard(copy);
    }
    for (const RecoveryCopies::Copy& copy : m_recovery.leftFor(libraryKey())) {
        const bool style = copy.table == QLatin1String("Template");
        const QString question =
            QStringLiteral("%1“%2”有 %3 时尚未存入素材库的修改（程序上次没有正常结束）。\n\n"
                           "要恢复这些修改吗？选择“否”将放弃它们。")
                .arg(style ? QStringLiteral("样式") : QStringLiteral("素材"), copy.name, when(copy.saved));
        if (Prompter::current().question(QStringLiteral("恢复"), question)) {
            TADOClass record(ADOConTemplet);
            record.Search(style ? Statements::templateById(copy.id) : Statements::materialById(copy.id));
            if (!record.Query()->isOpen() || record.Query()->recordCount() == 0)
                throw AppError(QStringLiteral("“%1”已不在素材库中，无法恢复。").arg(copy.name));
            DocumentRecords::storeFileIntoRecord(*record.Query(), copy.file);
        }
        m_recovery.discard(copy);
    }
}

QString TFrmChild::askName(const QString& caption, const QString& prompt)
{
    QString name;
    if (!Prompter::current().promptForName(caption, prompt, name))
        return {};
    return storedName(name);
}

void TFrmChild::ReloadIndex()
{
    IndexQuery->Search(Statements::indexAll());
    // Bulk changes (generation) are picked up by a background pass.
    if (m_search)
        m_search->refresh();
}

void TFrmChild::startSearch()
{
    try {
        // Texts are read by worker processes, never by the window.
        m_search = new ProjectSearch(windowTitle(), this);
    } catch (const AppError&) {
        return; // no cache folder: content search is unavailable, nothing else changes
    }
    connect(m_search, &ProjectSearch::progress, this, [this](int done, int total) {
        SearchState->setText(QStringLiteral("正在建立搜索索引：已索引 %1/%2").arg(done).arg(total));
        SearchState->setVisible(done < total);
    });
    connect(m_search, &ProjectSearch::indexed, this, [this](const QString& failed) {
        QString state;
        if (!failed.isEmpty())
            state = QStringLiteral("搜索索引未能更新：") + failed;
        else if (m_search->unreadable() > 0)
            state = QStringLiteral("%1 份交底的内容无法读取，只能按名称查找。").arg(m_search->unreadable());
        SearchState->setText(state);
        SearchState->setVisible(!state.isEmpty());
    });
    m_search->refresh();
}

void TFrmChild::noteSearch(const std::function<void(ProjectSearch&)>& change)
{
    if (!m_search)
        return;
    try {
        change(*m_search);
    } catch (const AppError&) {
        // The record is stored; the next pass finds the entry out of date.
        m_search->refresh();
    }
}

void TFrmChild::LoadProjectFields()
{
    InfoQuery->Search(Statements::projectInfoAll());
    // A failed statement was reported already; the list keeps what it had.
    if (InfoQuery->Query()->isOpen())
        ProjectFields.load(*InfoQuery->Query());
}

void TFrmChild::ApplyProjectFields()
{
    FramerOffice->PrepareDocument(0, 1, 0);
    ProjectFields.forEach([this](const QString& name, const QString& value) {
        FramerOffice->FieldCommand(name, value, QStringLiteral(" "));
    });
}

bool TFrmChild::event(QEvent* event)
{
    // Coming back to the window brings in what the team changed meanwhile; not while
    // a dialog is up, and not again right after a read.
    if (event->type() == QEvent::WindowActivate && ADOConTemplet.isServer() && MaterialQuery &&
        (!m_lastLibraryRead.isValid() || m_lastLibraryRead.elapsed() > 2000)) {
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activeModalWidget())
                runCommand([this] { refreshLibrary(); });
        });
    }
    return QWidget::event(event);
}

QString TFrmChild::libraryKey() const
{
    return ADOConTemplet.isServer() ? QStringLiteral("postgresql://") + ADOConTemplet.server().display()
                                    : canonicalKey(ADOConTemplet.databasePath());
}

bool TFrmChild::eventFilter(QObject* watched, QEvent* event)
{
    // A right press focuses the node under the mouse and runs the click step.
    if (watched == cxDBTreeIndex->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            const QModelIndex node = cxDBTreeIndex->indexAt(press->position().toPoint());
            if (node.isValid())
                cxDBTreeIndex->setCurrentIndex(node);
            runCommand([this] { cxDBTreeIndexClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFrmChild::FormCloseQuery()
{
    bool stored = false;
    runCommand([&] {
        if (InfoQuery)
            SaveShownBriefing();
        stored = true;
    });
    if (!stored)
        return false; // what could not be stored stays on screen
    const QString question = QStringLiteral("墨川工程交底文件：\n\n") + windowTitle() +
                             QStringLiteral("\n\n您真的要关闭此文件吗?");
    return Prompter::current().question(QStringLiteral("提示"), question);
}

// The document leaves only when the window really closes: when the program's exit
// asks several windows and a later one answers No, this one keeps its document.
void TFrmChild::closeEvent(QCloseEvent* event)
{
    if (!m_closeAgreed && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_document->forget();
    QFile::remove(m_paths.tempDocument(m_tempNumber));
    QFile::remove(m_paths.styleCopy());
    event->accept();
}

void TFrmChild::dxBarGcInfoClick()
{
    if (!InfoQuery)
        return; // the project is not loaded yet
    requireWritable();
    const QList<ProjectFieldList::Field> before = ProjectFields.fields();
    TFrmGcInfo overview(ADOConFile, this);
    overview.exec();
    LoadProjectFields();
    if (ProjectFields.fields() != before)
        applyFieldsToShownBriefing();
}

// The shown briefing takes the new values as a click would write them; it is then
// changed, and stored as any change is.
void TFrmChild::applyFieldsToShownBriefing()
{
    const auto& record = m_document->record();
    if (m_readOnly || !record || !m_document->shows(indexTable, record->id))
        return;
    ApplyProjectFields();
    updateDocumentState();
}

void TFrmChild::updatePanelHint()
{
    PanelHint->setVisible(IndexQuery && IndexQuery->Query()->isOpen() && m_indexModel->rowCount() == 0);
}

TFrmChild::ShownBefore TFrmChild::shownBefore() const
{
    const auto& record = m_document->record();
    if (!record || !m_document->shows(indexTable, record->id))
        return {0, PanelImage->isVisible()};
    return {record->id, PanelImage->isVisible()};
}

// Only when the frame was left empty and the briefing is still in the project.
void TFrmChild::showAgain(const ShownBefore& before)
{
    if (before.id == 0 || m_document->record() || !InfoQuery)
        return;
    showBriefing(before.id);
    if (before.panelVisible || !m_document->record())
        PanelImage->show();
}

void TFrmChild::keepShowing(const std::function<void()>& command)
{
    const ShownBefore before = shownBefore();
    try {
        command();
    } catch (...) {
        // The command's own error is the one to report.
        try {
            showAgain(before);
        } catch (...) {
        }
        throw;
    }
    showAgain(before);
}

void TFrmChild::dxBarAddDirClick()
{
    if (!IndexQuery)
        return;
    requireWritable();
    QString name;
    if (!Prompter::current().promptForName(QStringLiteral("新增文件夹"), QStringLiteral("新建文件夹的名称"),
                                           name))
        return;
    name = storedName(name);
    if (name.isEmpty())
        return;
    DocumentRecords::appendFolder(*IndexQuery->Query(), name, 0);
    PanelImage->show();
}

void TFrmChild::dxBarAddDirChildClick()
{
    QModelIndex target = cxDBTreeIndex->currentIndex();
    if (!target.isValid() || !IndexQuery)
        return;
    requireWritable();
    qint64 parentId = 0; // a briefing at the top level has no folder: the new one goes to the top
    if (m_indexModel->cellText(target, QStringLiteral("Tid")) == QLatin1String("1")) {
        target = target.parent();
        if (target.isValid())
            cxDBTreeIndex->setCurrentIndex(target);
    }
    if (target.isValid())
        parentId = m_indexModel->cellText(target, QStringLiteral("ID")).toLongLong();
    QString name;
    if (!Prompter::current().promptForName(QStringLiteral("新建子文件夹"),
                                           QStringLiteral("请输入子文件夹的名称"), name))
        return;
    name = storedName(name);
    if (name.isEmpty())
        return;
    DocumentRecords::appendFolder(*IndexQuery->Query(), name, parentId);
}

void TFrmChild::dxBarDelDocClick()
{
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid() || !IndexQuery)
        return;
    Recordset& index = *IndexQuery->Query();
    const QString tid = index.value(QStringLiteral("Tid")).toString();
    const bool folder = tid == QLatin1String("0");
    if (!folder && tid != QLatin1String("1"))
        return;
    requireWritable();
    const QString name = index.value(QStringLiteral("Name")).toString();
    // The folder's rows and everything under it, as the tree shows them.
    QList<int> rows{m_indexModel->recordRow(focused)};
    QList<qint64> ids{index.value(QStringLiteral("ID")).toLongLong()};
    int briefings = 0;
    int folders = 0;
    int others = 0;
    QList<QModelIndex> pending{focused};
    while (folder && !pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int child = 0; child < m_indexModel->rowCount(parent); ++child) {
            const QModelIndex node = m_indexModel->index(child, 0, parent);
            rows.append(m_indexModel->recordRow(node));
            ids.append(m_indexModel->cellText(node, QStringLiteral("ID")).toLongLong());
            const QString kind = m_indexModel->cellText(node, QStringLiteral("Tid"));
            kind == QLatin1String("0") ? ++folders : kind == QLatin1String("1") ? ++briefings : ++others;
            pending.append(node);
        }
    }
    QString question;
    if (!folder) {
        question =
            QStringLiteral("当前选择的交底：") + name + QStringLiteral("\n\n您真的要删除此交底文件吗？");
    } else if (rows.size() == 1) {
        question =
            QStringLiteral("当前选择的文件夹：") + name + QStringLiteral("\n\n您真的要删除此文件夹吗？");
    } else {
        QStringList contents;
        if (briefings > 0)
            contents << QStringLiteral("%1 个交底").arg(briefings);
        if (folders > 0)
            contents << QStringLiteral("%1 个子文件夹").arg(folders);
        if (others > 0)
            contents << QStringLiteral("%1 个其他记录").arg(others);
        const QString listed = contents.size() == 1
                                   ? contents.first()
                                   : contents.mid(0, contents.size() - 1).join(QStringLiteral("、")) +
                                         QStringLiteral("和 ") + contents.last();
        question = QStringLiteral("当前选择的文件夹：%1\n\n文件夹中的 %2将一并删除。\n\n"
                                  "您真的要删除此文件夹及其全部内容吗？")
                       .arg(name, listed);
    }
    if (!Prompter::current().question(QStringLiteral("提示"), question))
        return;
    const QPersistentModelIndex parent = focused.parent();
    const auto& shown = m_document->record();
    const bool showsDeleted = shown && shown->table == indexTable && ids.contains(shown->id);
    {
        // Rows on their way out are not stored into while the tree lets go of them.
        const QScopedValueRollback<bool> removing(m_revertingFocus, true);
        index.removeRows(rows);
    }
    noteSearch([&](ProjectSearch& search) { search.noteRemoved(ids); });
    if (showsDeleted) {
        m_document->forget();
        PanelImage->show();
    }
    if (parent.isValid())
        cxDBTreeIndex->setCurrentIndex(parent);
}

void TFrmChild::dxBarReNameDocClick()
{
    if (!cxDBTreeIndex->currentIndex().isValid() || !IndexQuery)
        return;
    requireWritable();
    Recordset& index = *IndexQuery->Query();
    const QString current = index.value(QStringLiteral("Name")).toString();
    QString name = current;
    if (!Prompter::current().promptForName(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"), name))
        return;
    name = storedName(name);
    if (name.isEmpty() || name == current)
        return;
    index.edit();
    index.setValue(QStringLiteral("Name"), name);
    index.post();
    const qint64 id = index.value(QStringLiteral("ID")).toLongLong();
    m_document->renamed(indexTable, id, name);
    noteSearch([&](ProjectSearch& search) { search.noteRenamed(id, name); });
}

void TFrmChild::dxBarFindDocClick()
{
    if (!IndexQuery)
        return;
    TFrmFindIndex find(*this, this);
    find.exec();
}

void TFrmChild::dxBarNewJDClick()
{
    if (!IndexQuery)
        return; // the project is not loaded yet
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("请先新建文件夹，请输入后再试?"));
        return;
    }
    requireWritable();
    requireLibrary();
    // Beside a briefing, or inside a folder.
    const bool briefing = m_indexModel->cellText(focused, QStringLiteral("Tid")) == QLatin1String("1");
    const qint64 folderId =
        m_indexModel->cellText(focused, briefing ? QStringLiteral("Pid") : QStringLiteral("ID")).toLongLong();
    TFrmJDStyles styles(ADOConTemplet, this);
    styles.exec();
    NewBriefingResult = styles.result();
    NewBriefingName = styles.briefingName();
    if (NewBriefingResult != 1)
        return;

    // The briefing on screen goes back to its record before the style takes its file;
    // when the new one cannot be made, the old one comes back.
    SaveShownBriefing();
    keepShowing([&] {
        m_document->forget();
        const QString path = m_paths.tempDocument(m_tempNumber);
        VerifiedFile::write(path, styles.styleDocument());
        const qint64 id =
            DocumentRecords::appendBriefing(*IndexQuery->Query(), NewBriefingName, folderId, path);
        noteSearch([&](ProjectSearch& search) { search.noteStoredFile(id, NewBriefingName, path); });
        showBriefing(id);
    });
}

void TFrmChild::dxBarAutoJDClick()
{
    if (!IndexQuery)
        return;
    requireWritable();
    requireLibrary();
    // The shown briefing stays on screen until a run stores something: 取消 changes nothing.
    SaveShownBriefing();
    BriefingFields fields;
    ProjectFields.forEach([&fields](const QString& name, const QString& value) {
        fields.append({name, value});
    });
    // Composed without the engine where the composer can; the rest in a worker process.
    const auto makeMaker = [] {
        return std::make_unique<ComposingBriefingMaker>(
            [] { return std::make_unique<WorkerBriefingMaker>(); });
    };
    const auto reveal = [this](const QList<qint64>& folders, qint64 first) {
        // The new briefings are in sight: their folders open, the first focused.
        QModelIndex focus;
        for (const QModelIndex& node : m_indexModel->nodes()) {
            const qint64 id = m_indexModel->cellText(node, QStringLiteral("ID")).toLongLong();
            if (folders.contains(id)) {
                for (QModelIndex open = node; open.isValid(); open = open.parent())
                    cxDBTreeIndex->expand(open);
            }
            if (id == first)
                focus = node;
        }
        if (focus.isValid()) {
            cxDBTreeIndex->setCurrentIndex(focus);
            cxDBTreeIndex->scrollTo(focus);
            cxDBTreeIndex->setFocus();
        }
    };
    TFrmAutoJD generation({ADOConTemplet, ADOConFile, fields, makeMaker, [this] { ReloadIndex(); }, reveal},
                          this);
    bool stored = false;
    connect(&generation, &TFrmAutoJD::briefingStored, this, [&stored] { stored = true; });
    generation.exec();
    if (!stored)
        return;
    // The new briefings are focused, not shown: the picture panel until a click.
    m_document->forget();
    FramerOffice->setReadOnly(m_readOnly, m_readOnlyReason);
    PanelImage->show();
}

// Printing arrives with its own work.
void TFrmChild::dxBarPrintDocClick()
{
    if (!IndexQuery)
        return; // the project is not loaded yet
    // What was typed into the shown briefing is printed too.
    SaveShownBriefing();
    PdfBookCommand::printAll(this, ADOConFile,
                             PdfBookCommand::scopeOf(*m_indexModel, cxDBTreeIndex->currentIndex()),
                             PdfBookCommand::optionsOf(ProjectFields, false));
}

void TFrmChild::dxBarExportAllPdfClick()
{
    if (!IndexQuery)
        return; // the project is not loaded yet
    // What was typed into the shown briefing goes into the book.
    SaveShownBriefing();
    const PdfBookCommand::Scope scope = PdfBookCommand::scopeOf(*m_indexModel, cxDBTreeIndex->currentIndex());
    PdfBookCommand::exportBook(this, ADOConFile, scope, windowTitle(),
                               PdfBookCommand::optionsOf(ProjectFields, true));
}
