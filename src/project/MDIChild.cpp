#include "project/MDIChild.h"

#include "common/AppError.h"
#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "common/VerifiedFile.h"
#include "data/DocumentRecords.h"
#include "data/LibrarySource.h"
#include "data/ProjectLocation.h"
#include "data/RecordConflict.h"
#include "data/RecordTreeModel.h"
#include "data/Recordset.h"
#include "data/Statements.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "generation/AutoJD.h"
#include "generation/ComposingBriefingMaker.h"
#include "generation/JDStyles.h"
#include "generation/WorkerBriefingMaker.h"
#include "import/FolderImportCommands.h"
#include "import/ImportWriter.h"
#include "library/LibraryPanel.h"
#include "library/RecordTree.h"
#include "library/ShownDocument.h"
#include "model/BriefingPost.h"
#include "project/DocumentPane.h"
#include "project/FindIndex.h"
#include "project/GcInfo.h"
#include "project/IndexDeletion.h"
#include "project/IndexTreeMemory.h"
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

const QString indexTable{TableName::Index};
const QString kindColumn{RecordKind::Column};

QString kindKey(int kind)
{
    return QString::number(kind);
}

bool isKind(const RecordTreeModel& model, const QModelIndex& node, int kind)
{
    return model.cellText(node, kindColumn) == kindKey(kind);
}

bool movedByKeyboard(const QTreeView* tree)
{
    const auto* records = qobject_cast<const RecordTree*>(tree);
    return records && records->movingByKeyboard();
}

QString when(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

TFrmChild::TFrmChild(const ProgramPaths& paths, QWidget* parent)
    : QWidget(parent)
    , m_paths(paths)
    , m_tempNumber(TempNumbers::take())
    , m_indexModel(new RecordTreeModel(
          {QStringLiteral("ID"),
           QStringLiteral("Pid"),
           -1,
           {QStringLiteral("Name"), kindColumn, QStringLiteral("Pid"), QStringLiteral("ID")}},
          this))
{
    setObjectName(QStringLiteral("FrmChild"));
    setWindowTitle(QStringLiteral("FrmChild"));
    setFont(Fonts::dialog());
    resize(846, 552);

    auto* indexTree =
        new RecordTree(QStringLiteral("cxDBTreeIndex"), m_indexModel,
                       new NodeImageDelegate({{kindKey(RecordKind::Folder), RecordTree::folderImages},
                                              {kindKey(RecordKind::Briefing), {4, 5, false}}}));
    cxDBTreeIndex = indexTree;

    m_project = std::make_unique<Project>(ProjectLocation());
    m_pane = new DocumentPane(m_paths.tempDocument(m_tempNumber));
    // The last briefings shown and the neighbours of the shown one stay loaded.
    m_pane->document().keepLoaded(keptDocuments);
    m_pane->frame().setSaveHandler([this] { SaveNow(); });
    followBriefingEditors();
    m_library = new LibraryPanel(m_paths, m_recovery);
    m_library->followBarsOf(m_pane->frame());
    bindContextMenuKey(m_library->materialTree());
    bindContextMenuKey(m_library->styleTree());
    connectLibrary();
    auto* documentColumn = new QWidget;
    auto* column = new QVBoxLayout(documentColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_pane, 1);
    SearchState = new QLabel;
    SearchState->setObjectName(QStringLiteral("SearchState"));
    SearchState->setContentsMargins(6, 2, 6, 2);
    SearchState->hide();
    column->addWidget(SearchState);

    new PaneCycle(this, [this]() -> QList<QWidget*> {
        auto* library = m_library->findChild<QTabWidget*>(QStringLiteral("cxPageIndex"));
        return {cxDBTreeIndex, library ? library->currentWidget() : nullptr,
                m_pane->isDocumentShown() ? &m_pane->frame() : nullptr};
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
    // 刷新 (F5) anywhere in the window, the library's half included.
    auto* refreshAction = new QAction(this);
    refreshAction->setObjectName(QStringLiteral("ProjectRefresh"));
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAction, &QAction::triggered, this, [this] { runCommand([this] { refresh(); }); });
    addAction(refreshAction);
    connect(m_indexModel, &QAbstractItemModel::rowsInserted, this, &TFrmChild::updatePanelHint);
    connect(m_indexModel, &QAbstractItemModel::rowsRemoved, this, &TFrmChild::updatePanelHint);
    cxDBTreeIndex->viewport()->installEventFilter(this);
    buildIndexMenu();

    TimerLoadindex.setInterval(500);
    TimerLoadindex.setSingleShot(true);
    connect(&TimerLoadindex, &QTimer::timeout, this,
            [this] { runCommand([this] { TimerLoadindexTimer(); }); });
}

// Torn down in a known order, each part let go of before what it uses: nothing of the
// window is called back from a result set, a tree or a timer being destroyed.
TFrmChild::~TFrmChild()
{
    TimerLoadindex.stop();
    m_keyboardShow->stop();
    cxDBTreeIndex->viewport()->removeEventFilter(this);
    disconnect(cxDBTreeIndex->selectionModel(), nullptr, this, nullptr);
    disconnect(m_indexModel, nullptr, this, nullptr);
    // The library's trees and connection, then the shown document and its frame, then
    // the project: the index tree lets go of its result set first.
    delete m_library;
    m_library = nullptr;
    delete m_pane;
    m_pane = nullptr;
    m_indexModel->setDataSet(nullptr);
    if (Recordset* index = m_project->index())
        disconnect(index, nullptr, this, nullptr);
    disconnect(m_project.get(), nullptr, this, nullptr);
    m_project.reset();
    TempNumbers::release(m_tempNumber);
}

void TFrmChild::setLocation(const ProjectLocation& location)
{
    if (m_project->isOpen())
        throw AppError(QStringLiteral("工程已经打开，不能再换成另一个文件。"));
    m_project = std::make_unique<Project>(location);
    connectProject();
    setWindowTitle(location.display());
}

// The window follows what the project's commands change, and on a server what others
// change: a briefing stored by someone else is shown anew unless it has changes here.
void TFrmChild::connectProject()
{
    // The index read again (F5, or what others changed while the server was away)
    // keeps the focused node and the open folders.
    connect(m_project.get(), &Project::indexRereading, this,
            [this] { m_indexState = static_cast<RecordTree*>(cxDBTreeIndex)->state(); });
    connect(m_project.get(), &Project::indexReread, this,
            [this] { static_cast<RecordTree*>(cxDBTreeIndex)->restore(std::exchange(m_indexState, {})); });
    connect(m_project.get(), &Project::renamed, this,
            [this](qint64 id, const QString& name) { m_pane->document().renamed(indexTable, id, name); });
    connect(m_project.get(), &Project::documentStored, this, [this](qint64 id) {
        if (m_project->changeIsFromOthers() && m_pane->document().shows(indexTable, id) &&
            !m_pane->document().hasChanges() && m_pane->isDocumentShown())
            runCommand([this, id] { showBriefing(id); });
    });
    // Someone took the briefing on screen: it turns look-only before a key is typed in
    // it. Someone let go of it: it is read again, as they stored it, for editing.
    connect(m_project.get(), &Project::editorChanged, this, &TFrmChild::followEditor);
    // Said once, when it happens, not at the user's next step.
    connect(m_project.get(), &Project::serverLost, this,
            [](const QString& message) { Prompter::current().error({}, message); });
    connect(m_project.get(), &Project::removed, this, [this](const QList<qint64>& ids) {
        for (const qint64 id : ids) {
            if (m_project->changeIsFromOthers() && m_pane->document().shows(indexTable, id))
                m_pane->closeDocument();
        }
    });
}

// Someone took the briefing on screen: it turns look-only before a key is typed in it.
// Someone let go of it: it is read again, as they stored it, for editing.
void TFrmChild::followEditor(qint64 id)
{
    if (m_readOnly || !m_pane->isDocumentShown() || !m_pane->document().shows(indexTable, id) ||
        m_project->holdsBriefing(id) || m_pane->document().hasChanges())
        return;
    runCommand([this, id] {
        const QString holder = m_project->briefingHolder(id);
        if (!holder.isEmpty()) {
            m_pane->makeLookOnly(holder);
            m_holderWatch->start();
        } else if (m_pane->frame().isReadOnly()) {
            showBriefing(id);
        }
    });
}

// On a server, a briefing has one editor: the first change takes it, and it is let go
// once stored and left. Someone else's briefing is shown look-only, saying who has it.
void TFrmChild::followBriefingEditors()
{
    // A program that was killed or lost its network tells no one that it let go (the
    // server frees its briefing silently): while someone else's briefing is on screen,
    // whether they still have it is asked now and then.
    m_holderWatch = new QTimer(this);
    m_holderWatch->setObjectName(QStringLiteral("HolderWatchTimer"));
    m_holderWatch->setInterval(holderWatchInterval);
    connect(m_holderWatch, &QTimer::timeout, this, [this] {
        const auto& record = m_pane->document().record();
        if (!record || record->table != indexTable || !m_pane->frame().isReadOnly()) {
            m_holderWatch->stop();
            return;
        }
        followEditor(record->id);
    });
    connect(&m_pane->document(), &ShownDocument::changesChanged, this, [this](bool changes) {
        const auto& record = m_pane->document().record();
        if (!changes || !record || record->table != indexTable || !m_project->location().isServerProject())
            return;
        runCommand([this, id = record->id] {
            const QString refusal = m_project->takeBriefing(id);
            if (!refusal.isEmpty()) {
                m_pane->makeLookOnly(refusal);
                m_holderWatch->start();
            }
        });
    });
    connect(&m_pane->document(), &ShownDocument::recordChanged, this, [this] {
        const auto& record = m_pane->document().record();
        const qint64 shown = record && record->table == indexTable ? record->id : 0;
        runCommand([this, shown] { m_project->releaseBriefingsBut(shown); });
    });
}

const ShownDocument& TFrmChild::shownDocument() const
{
    return m_pane->document();
}

void TFrmChild::showIndexNode(const QModelIndex& node)
{
    cxDBTreeIndex->setCurrentIndex(node);
    runCommand([this] { cxDBTreeIndexClick(); });
}

void TFrmChild::setReadOnly(const QString& reason)
{
    m_readOnly = true;
    m_readOnlyReason = reason;
    m_pane->setReadOnly(true, reason);
    // The index's commands that would change the project are greyed out, as in the main
    // window's menus, rather than refused after the click.
    for (const char* name : {"dxBarAutoJD", "dxBarNewJD", "dxBarAddDir", "dxBarAddDirChild", "dxBarDelDoc",
                             "dxBarReNameDoc", "dxBarImportFolder"}) {
        if (QAction* action = dxBarPMenuIndex->findChild<QAction*>(QString::fromLatin1(name)))
            action->setEnabled(false);
    }
    emit readOnlyChanged();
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
    dxBarPMenuIndex->addSeparator();
    QAction* importFolder = dxBarPMenuIndex->addAction(QStringLiteral("导入文件夹为交底(&M)…"));
    importFolder->setObjectName(QStringLiteral("dxBarImportFolder"));
    connect(importFolder, &QAction::triggered, this,
            [this] { runCommand([this] { importFolderAsBriefings(); }); });
    auto* tree = static_cast<RecordTree*>(cxDBTreeIndex);
    tree->bindKeys(dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarDelDoc")),
                   RecordTree::deleteKeys);
    tree->bindKeys(dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarReNameDoc")),
                   RecordTree::renameKeys);
    tree->bindShowKeys(this, [this] { cxDBTreeIndexClick(); });
    // Ctrl+F in the index finds briefings; in the document it is the document's own find.
    tree->bindKeys(dxBarPMenuIndex->findChild<QAction*>(QStringLiteral("dxBarFindDoc")),
                   {QKeySequence(Qt::CTRL | Qt::Key_F)});
    for (const bool backward : {false, true}) {
        auto* walk = new QAction(this);
        walk->setObjectName(backward ? QStringLiteral("ContentHitPrevious")
                                     : QStringLiteral("ContentHitNext"));
        walk->setShortcut(backward ? QKeySequence(Qt::SHIFT | Qt::Key_F3) : QKeySequence(Qt::Key_F3));
        walk->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(walk, &QAction::triggered, this, [this, backward] {
            if (!m_contentHit.isEmpty() && m_pane->document().record() && m_pane->isDocumentShown())
                TFrmFindIndex::selectInDocument(*m_pane->frame().document(), m_contentHit, backward);
        });
        addAction(walk);
    }
    cxDBTreeIndex->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxDBTreeIndex, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { dxBarPMenuIndex->popup(cxDBTreeIndex->viewport()->mapToGlobal(at)); });
    bindContextMenuKey(cxDBTreeIndex);
}

// The library says what the user chose; the window shows it.
void TFrmChild::connectLibrary()
{
    connect(m_library, &LibraryPanel::materialClicked, this,
            [this] { runCommand([this] { cxTreeMaterialClick(); }); });
    connect(m_library, &LibraryPanel::styleClicked, this,
            [this] { runCommand([this] { cxTreeStylesClick(); }); });
    connect(m_library, &LibraryPanel::recordGone, this, [this](const QString& table, qint64 id) {
        if (m_pane->document().shows(table, id))
            m_pane->closeDocument();
    });
    connect(m_library, &LibraryPanel::rereading, this, [this] {
        const auto& shown = m_pane->document().record();
        if (shown && shown->table != indexTable)
            m_pane->closeDocument();
    });
}

QWidget* TFrmChild::buildIndexPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelIndex"));
    auto* title = new QLabel(QStringLiteral("工程目录"));
    title->setObjectName(QStringLiteral("Panel1"));
    title->setFixedHeight(20);
    title->setAlignment(Qt::AlignCenter);
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("cxSplitter2"));
    split->setHandleWidth(8);
    split->addWidget(cxDBTreeIndex);
    split->addWidget(m_library);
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
        runCommand([this] { m_library->open(); });
        TimerLoadindex.start();
    }
}

void TFrmChild::TimerLoadindexTimer()
{
    TimerLoadindex.stop();
    // On a server, the others read who edits a briefing by the name reviews carry.
    m_project->setEditorName(OfficeDocument::authorName());
    m_project->open(m_readOnly);
    if (m_project->isReadOnlyByRole() && !m_readOnly) {
        const QString reason = QStringLiteral("您在服务器上只有查看权限：这个工程只能查看，不能修改。");
        setReadOnly(reason);
        Prompter::current().information(QStringLiteral("提示"),
                                        reason + QStringLiteral("\n需要修改时，请联系管理员授予编辑权限。"));
    }
    m_indexModel->setDataSet(m_project->index());
    connect(m_project->index(), &Recordset::currentRowChanged, this, &TFrmChild::followIndexCursor);
    // The tree as it was when the project was last closed here.
    static_cast<RecordTree*>(cxDBTreeIndex)->restore(IndexTreeMemory().recall(m_project->key()));
    startSearch();
    if (Tag == 2)
        dxBarGcInfoClick();
    emit loaded();
    m_pane->frame().SetFrameMode(8);
    if (!m_readOnly) {
        m_pane->document().keepRecoveryCopies(
            &m_recovery, m_project->key(), [this](const ShownDocument::Record& record) {
                return record.table == indexTable ? m_project->shownVersion(record.id) : 0;
            });
        OfferRecoveryCopies();
    }
    // The briefing focused then is shown again, unless a restored one is already.
    if (!m_pane->isDocumentShown() &&
        isKind(*m_indexModel, cxDBTreeIndex->currentIndex(), RecordKind::Briefing))
        cxDBTreeIndexClick();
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
            if (row >= 0 && m_project->index() && m_project->index()->isOpen())
                m_project->index()->moveTo(row);
        });
    }
    // The index's current record follows the focused node, whatever became of the store.
    runCommand([&] {
        const int row = m_indexModel->recordRow(current);
        Recordset* index = m_project->index();
        if (row >= 0 && index && index->isOpen() && row != index->currentRow())
            index->moveTo(row);
    });
}

QModelIndex TFrmChild::shownBriefingNode() const
{
    const auto& record = m_pane->document().record();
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
    if (!focused.isValid() || !m_project->isOpen() || m_storeRefused)
        return;
    if (isKind(*m_indexModel, focused, RecordKind::Folder)) {
        m_pane->showPicture(true);
        return;
    }
    if (!isKind(*m_indexModel, focused, RecordKind::Briefing))
        return;
    const qint64 id = m_indexModel->cellText(focused, QStringLiteral("ID")).toLongLong();
    // The briefing on screen stays, and what was typed into it goes to its record.
    if (m_pane->document().shows(indexTable, id)) {
        m_pane->showDocument();
        SaveShownBriefing();
        m_pane->updateState();
        return;
    }
    // What is on screen goes to its record first; if it cannot, nothing moves on.
    SaveShownBriefing();
    showBriefing(id);
}

void TFrmChild::showBriefing(qint64 id)
{
    const QString holder = m_readOnly ? QString() : m_project->briefingHolder(id);
    m_pane->show({indexTable, id, [this, id] { return m_project->briefing(id); }, !holder.isEmpty(), holder,
                  [this] {
                      ApplyProjectFields();
                      // The overview values are not a change of the briefing's own.
                      m_pane->frame().setDocumentModified(false);
                  }});
    if (!holder.isEmpty())
        m_holderWatch->start();
    preloadNeighbours(id);
}

// The briefings above and below the shown one load while the window is idle.
void TFrmChild::preloadNeighbours(qint64 shownId)
{
    QList<ShownDocument::Likely> likely;
    const QModelIndex shown = cxDBTreeIndex->currentIndex();
    if (!m_pane->document().shows(indexTable, shownId) || !shown.isValid() ||
        m_indexModel->cellText(shown, QStringLiteral("ID")).toLongLong() != shownId)
        return;
    for (const QModelIndex& node : {cxDBTreeIndex->indexBelow(shown), cxDBTreeIndex->indexAbove(shown)}) {
        if (!node.isValid() || !isKind(*m_indexModel, node, RecordKind::Briefing))
            continue;
        const qint64 id = m_indexModel->cellText(node, QStringLiteral("ID")).toLongLong();
        likely.append({{indexTable, id, node.data().toString()}, [this, id]() -> Recordset* {
                           return m_project->isOpen() ? m_project->briefing(id) : nullptr;
                       }});
    }
    m_pane->document().preloadWhenIdle(std::move(likely));
}

void TFrmChild::cxTreeMaterialClick()
{
    SaveShownBriefing();
    const LibraryPanel::Choice chosen = m_library->focusedMaterial();
    if (chosen.kind == LibraryPanel::Choice::Category)
        m_pane->showPicture(true);
    else if (chosen.kind == LibraryPanel::Choice::Material)
        showMaterial(chosen.id, chosen.name);
}

void TFrmChild::cxTreeStylesClick()
{
    SaveShownBriefing();
}

// A library document is only looked at here: it is never stored from this frame.
void TFrmChild::showMaterial(qint64 id, const QString& name)
{
    // A refreshed library has new nodes: a material asked for before is not shown then.
    try {
        m_pane->show({QString(TableName::Materials), id, [this, id] { return m_library->material(id); }, true,
                      QStringLiteral("素材在这里只读；要修改，请在右键菜单中选择“编辑素材”。")});
    } catch (const RecordConflict&) {
        m_pane->closeDocument();
        throw AppError(
            QStringLiteral("素材“%1”已被他人删除。\n按 F5 刷新素材库可以看到别人的修改。").arg(name));
    }
}

void TFrmChild::refreshLibrary()
{
    m_library->refresh();
}

// The shown briefing's changes go into its record first: a store that fails keeps them
// on screen, says why, and nothing is read.
void TFrmChild::refresh()
{
    if (!m_project->isOpen())
        return;
    // A server that went away while the window was idle: its store needs the new session.
    m_project->reconnectIfLost();
    SaveShownBriefing();
    // The library says its own trouble above its trees; the project's is a message.
    m_library->refresh();
    m_project->reread();
}

void TFrmChild::cxDBTreeIndexFocusedNodeChanged(const QModelIndex& previous)
{
    if (!previous.isValid() || !isKind(*m_indexModel, previous, RecordKind::Briefing))
        return;
    const qint64 id = m_indexModel->cellText(previous, QStringLiteral("ID")).toLongLong();
    // Only this briefing's own document goes into its record.
    if (!m_pane->document().shows(indexTable, id) || !m_pane->document().hasChanges())
        return;
    SaveShownBriefing();
    // Stored: the document leaves the frame, as the next click shows another one.
    m_pane->document().forget();
}

qint64 TFrmChild::postBriefing(qint64 id, const QString& name, const QString& file)
{
    return BriefingPost(*m_project).post(id, name, file);
}

void TFrmChild::SaveShownBriefing()
{
    const auto& record = m_pane->document().record();
    if (m_readOnly || !record || record->table != indexTable || !m_project->isOpen())
        return;
    const ShownDocument::Record shown = *record;
    qint64 storedIn = shown.id;
    m_pane->document().store(
        [&](const QString& file) { storedIn = postBriefing(shown.id, shown.name, file); });
    if (storedIn == 0) { // the briefing was deleted and its changes given up
        m_pane->closeDocument();
    } else if (storedIn != shown.id) {
        m_pane->document().tie({indexTable, storedIn, shown.name});
    }
    m_pane->updateState();
}

void TFrmChild::SaveNow()
{
    const auto& record = m_pane->document().record();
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
    return m_pane->document().hasChanges();
}

void TFrmChild::requireWritable() const
{
    if (m_readOnly)
        throw AppError(QStringLiteral("工程以只读方式打开，不能修改。\n\n") + m_readOnlyReason);
}

void TFrmChild::OfferRecoveryCopies()
{
    if (m_readOnly || !m_project->index() || !m_project->index()->isOpen())
        return;
    qint64 restored = 0;
    for (const RecoveryCopies::Copy& copy : m_recovery.leftFor(m_project->key())) {
        if (copy.table != indexTable)
            continue;
        const QString question =
            QStringLiteral("交底“%1”有 %2 时尚未存入工程的修改（程序上次没有正常结束）。\n\n"
                           "要恢复这些修改吗？选择“否”将放弃它们。")
                .arg(copy.name, when(copy.saved));
        if (Prompter::current().question(QStringLiteral("恢复"), question)) {
            if (m_pane->document().shows(indexTable, copy.id))
                m_pane->document().forget();
            const std::optional<qint64> storedIn = BriefingPost(*m_project).restore(copy);
            if (!storedIn)
                continue; // offered again next time
            if (*storedIn != 0)
                restored = *storedIn;
        }
        m_recovery.discard(copy);
    }
    m_library->offerRecoveryCopies();
    // The restored briefing is shown, so the user sees the changes came back.
    if (restored != 0) {
        for (const QModelIndex& node : m_indexModel->nodes()) {
            if (m_indexModel->cellText(node, QStringLiteral("ID")).toLongLong() == restored) {
                showIndexNode(node);
                break;
            }
        }
    }
}

void TFrmChild::ReloadIndex()
{
    m_project->reload();
}

void TFrmChild::startSearch()
{
    ProjectSearch* search = m_project->startSearch();
    if (!search)
        return; // content search is unavailable, nothing else changes
    connect(search, &ProjectSearch::progress, this, [this](int done, int total) {
        SearchState->setText(QStringLiteral("正在建立搜索索引：已索引 %1/%2").arg(done).arg(total));
        SearchState->setVisible(done < total);
    });
    connect(search, &ProjectSearch::indexed, this, [this, search](const QString& failed) {
        QString state;
        if (!failed.isEmpty())
            state = QStringLiteral("搜索索引未能更新：") + failed;
        else if (search->unreadable() > 0)
            state = QStringLiteral("%1 份交底的内容无法读取，只能按名称查找。").arg(search->unreadable());
        SearchState->setText(state);
        SearchState->setVisible(!state.isEmpty());
    });
    search->refresh();
}

void TFrmChild::LoadProjectFields()
{
    m_project->loadFields();
}

void TFrmChild::ApplyProjectFields()
{
    m_pane->frame().PrepareDocument(0, 1, 0);
    m_project->fields().forEach([this](const QString& name, const QString& value) {
        m_pane->frame().FieldCommand(name, value, QStringLiteral(" "));
    });
}

bool TFrmChild::event(QEvent* event)
{
    // Coming back to the window brings in what the team changed meanwhile; not while
    // a dialog is up, and not again right after a read.
    if (event->type() == QEvent::WindowActivate)
        m_library->windowActivated();
    return QWidget::event(event);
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
        if (m_project->isOpen())
            SaveShownBriefing();
        stored = true;
    });
    if (!stored)
        return false; // what could not be stored stays on screen
    const QString question = QStringLiteral("墨川工程交底文件：\n\n") + m_project->location().display() +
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
    if (m_project->isOpen())
        IndexTreeMemory().remember(m_project->key(), static_cast<RecordTree*>(cxDBTreeIndex)->state());
    m_pane->closeDocument();
    // The documents kept loaded for quick clicks go with the window.
    m_pane->document().closeAll();
    QFile::remove(m_paths.tempDocument(m_tempNumber));
    QFile::remove(m_paths.styleCopy());
    event->accept();
}

void TFrmChild::dxBarGcInfoClick()
{
    if (!m_project->isOpen())
        return; // the project is not loaded yet
    requireWritable();
    const QList<ProjectFieldList::Field> before = m_project->fields().fields();
    TFrmGcInfo overview(m_project->connection(), this, m_project->overviewStatement());
    overview.exec();
    LoadProjectFields();
    if (m_project->fields().fields() != before)
        applyFieldsToShownBriefing();
}

// The shown briefing takes the new values as a click would write them; it is then
// changed, and stored as any change is.
void TFrmChild::applyFieldsToShownBriefing()
{
    const auto& record = m_pane->document().record();
    if (m_readOnly || !record || !m_pane->document().shows(indexTable, record->id))
        return;
    ApplyProjectFields();
    m_pane->updateState();
}

void TFrmChild::updatePanelHint()
{
    const Recordset* index = m_project ? m_project->index() : nullptr;
    m_pane->setHintVisible(index && index->isOpen() && m_indexModel->rowCount() == 0);
}

TFrmChild::ShownBefore TFrmChild::shownBefore() const
{
    const auto& record = m_pane->document().record();
    if (!record || !m_pane->document().shows(indexTable, record->id))
        return {0, !m_pane->isDocumentShown()};
    return {record->id, !m_pane->isDocumentShown()};
}

// Only when the frame was left empty and the briefing is still in the project.
void TFrmChild::showAgain(const ShownBefore& before)
{
    if (before.id == 0 || m_pane->document().record() || !m_project->isOpen())
        return;
    showBriefing(before.id);
    if (before.panelVisible || !m_pane->document().record())
        m_pane->showPicture();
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
    if (!m_project->isOpen())
        return;
    requireWritable();
    QString name;
    if (!Prompter::current().promptForName(QStringLiteral("新增文件夹"), QStringLiteral("新建文件夹的名称"),
                                           name))
        return;
    name = storedName(name);
    if (name.isEmpty())
        return;
    m_project->addFolder(name, 0);
    m_pane->showPicture();
}

void TFrmChild::dxBarAddDirChildClick()
{
    QModelIndex target = cxDBTreeIndex->currentIndex();
    if (!target.isValid() || !m_project->isOpen())
        return;
    requireWritable();
    qint64 parentId = 0; // a briefing at the top level has no folder: the new one goes to the top
    if (isKind(*m_indexModel, target, RecordKind::Briefing)) {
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
    m_project->addFolder(name, parentId);
}

void TFrmChild::dxBarDelDocClick()
{
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid() || !m_project->isOpen())
        return;
    const IndexDeletion deletion = IndexDeletion::of(*m_indexModel, focused);
    if (deletion.ids.isEmpty())
        return;
    requireWritable();
    if (!Prompter::current().question(QStringLiteral("提示"), deletion.question))
        return;
    const QPersistentModelIndex parent = focused.parent();
    const auto& shown = m_pane->document().record();
    const bool showsDeleted = shown && shown->table == indexTable && deletion.ids.contains(shown->id);
    {
        // Rows on their way out are not stored into while the tree lets go of them.
        const QScopedValueRollback<bool> removing(m_revertingFocus, true);
        m_project->remove(deletion.ids);
    }
    if (showsDeleted)
        m_pane->closeDocument();
    if (parent.isValid())
        cxDBTreeIndex->setCurrentIndex(parent);
}

void TFrmChild::dxBarReNameDocClick()
{
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid() || !m_project->isOpen())
        return;
    requireWritable();
    const QString current = m_indexModel->cellText(focused, QStringLiteral("Name"));
    QString name = current;
    if (!Prompter::current().promptForName(QStringLiteral("重命名"), QStringLiteral("请输入新的名称"), name))
        return;
    name = storedName(name);
    if (name.isEmpty() || name == current)
        return;
    m_project->rename(m_indexModel->cellText(focused, QStringLiteral("ID")).toLongLong(), name);
}

void TFrmChild::dxBarFindDocClick()
{
    if (!m_project->isOpen())
        return;
    TFrmFindIndex find(*this, this);
    find.exec();
}

void TFrmChild::dxBarNewJDClick()
{
    if (!m_project->isOpen())
        return; // the project is not loaded yet
    const QModelIndex focused = cxDBTreeIndex->currentIndex();
    if (!focused.isValid()) {
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("请先新建文件夹，请输入后再试?"));
        return;
    }
    requireWritable();
    m_library->requireLibrary();
    // Beside a briefing, or inside a folder.
    const bool briefing = isKind(*m_indexModel, focused, RecordKind::Briefing);
    const qint64 folderId =
        m_indexModel->cellText(focused, briefing ? QStringLiteral("Pid") : QStringLiteral("ID")).toLongLong();
    TFrmJDStyles styles(m_library->connection(), this);
    styles.exec();
    NewBriefingResult = styles.result();
    NewBriefingName = styles.briefingName();
    if (NewBriefingResult != 1)
        return;

    // The briefing on screen goes back to its record before the style takes its file;
    // when the new one cannot be made, the old one comes back.
    SaveShownBriefing();
    keepShowing([&] {
        m_pane->document().forget();
        const QString path = m_paths.tempDocument(m_tempNumber);
        VerifiedFile::write(path, styles.styleDocument());
        const qint64 id = m_project->addBriefing(NewBriefingName, folderId, path);
        showBriefing(id);
    });
}

void TFrmChild::dxBarAutoJDClick()
{
    if (!m_project->isOpen())
        return;
    requireWritable();
    m_library->requireLibrary();
    // The shown briefing stays on screen until a run stores something: 取消 changes nothing.
    SaveShownBriefing();
    BriefingFields fields;
    m_project->fields().forEach([&fields](const QString& name, const QString& value) {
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
    GenerationTarget target{m_library->connection(),
                            m_project->connection(),
                            fields,
                            makeMaker,
                            [this] { ReloadIndex(); },
                            reveal};
    target.indexStatement = m_project->indexStatement();
    target.serverProjectId = m_project->location().projectId();
    target.projectKey = m_project->key();
    TFrmAutoJD generation(std::move(target), this);
    bool stored = false;
    connect(&generation, &TFrmAutoJD::briefingStored, this, [&stored] { stored = true; });
    generation.exec();
    if (!stored)
        return;
    // The new briefings are focused, not shown: the picture panel until a click.
    m_pane->closeDocument();
    m_pane->frame().setReadOnly(m_readOnly, m_readOnlyReason);
}

// Printing arrives with its own work.
void TFrmChild::dxBarPrintDocClick()
{
    if (!m_project->isOpen())
        return; // the project is not loaded yet
    // What was typed into the shown briefing is printed too.
    SaveShownBriefing();
    PdfBookOptions options = PdfBookCommand::optionsOf(m_project->fields(), false);
    options.index = m_project->indexStatement();
    PdfBookCommand::printAll(this, m_project->connection(),
                             PdfBookCommand::scopeOf(*m_indexModel, cxDBTreeIndex->currentIndex()), options);
}

void TFrmChild::importFolderAsBriefings()
{
    if (!m_project->isOpen())
        return; // the project is not loaded yet
    requireWritable();
    SaveShownBriefing();
    FieldValues overview;
    m_project->fields().forEach([&](const QString& name, const QString& value) {
        overview.append({name, value});
    });
    const qint64 folder = PdfBookCommand::scopeOf(*m_indexModel, cxDBTreeIndex->currentIndex()).folderId;
    const ProjectLocation& location = m_project->location();
    const ImportTarget into =
        location.isServerProject()
            ? ImportTarget::serverProject(folder, location.projectId(), location.projectName())
            : ImportTarget::project(folder);
    const QList<qint64> made =
        ProjectFolderImport::run(this, m_project->connection(), into, overview, Prompter::current());
    if (made.isEmpty())
        return;
    ReloadIndex();
    static_cast<RecordTree*>(cxDBTreeIndex)->expandRecords(made);
}

void TFrmChild::dxBarExportAllPdfClick()
{
    if (!m_project->isOpen())
        return; // the project is not loaded yet
    // What was typed into the shown briefing goes into the book.
    SaveShownBriefing();
    const PdfBookCommand::Scope scope = PdfBookCommand::scopeOf(*m_indexModel, cxDBTreeIndex->currentIndex());
    PdfBookOptions options = PdfBookCommand::optionsOf(m_project->fields(), true);
    options.index = m_project->indexStatement();
    // A project on a server suggests its book in the home folder, by the project's name.
    const ProjectLocation& location = m_project->location();
    const QString beside = location.isServerProject() ? QDir::home().filePath(location.projectName().isEmpty()
                                                                                  ? QStringLiteral("工程")
                                                                                  : location.projectName())
                                                      : location.filePath();
    PdfBookCommand::exportBook(this, m_project->connection(), scope, beside, options);
}
