/*
 * Builds the frame's editing commands as QActions and wires them into a menu bar, a toolbar and
 * several drop-down menus that share the same action objects. Most actions post a LibreOfficeKit
 * command through send(), which drops editing commands while read-only and hands focus back to the
 * view; others run a member slot through runCommand. The engine reports state back through the
 * view's commandStateChanged, and stateChanged ticks checkable actions and fills the style, font
 * and size boxes. The constructor must build every action first, because the menu and toolbar
 * builders look them up in m_byCommand, and the three boxes exist only once createToolBar has run.
 */
#include "frame/FrameCommands.h"

#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "frame/CommandIcons.h"
#include "frame/DocumentView.h"
#include "frame/OfficeDocument.h"
#include "frame/StyleNames.h"
#include "frame/TableGridPicker.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWidgetAction>

namespace {

// LibreOffice's command arguments: {"Name":{"type":"string","value":"..."}}.
class Arguments {
public:
    // Each name maps to an object holding its type and value. A repeated name replaces the earlier
    // entry, because QJsonObject keys are unique. Returning *this lets calls chain, as in
    // Arguments().add("Rows","long",3).add("Columns","long",4).
    Arguments& add(const char* name, const char* type, const QJsonValue& value)
    {
        m_object.insert(QString::fromLatin1(name),
                        QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)},
                                    {QStringLiteral("value"), value}});
        return *this;
    }
    // The implicit conversion lets an Arguments be passed wherever a QByteArray is expected, such
    // as send()'s second parameter. Compact output is a single line with no whitespace.
    operator QByteArray() const { return QJsonDocument(m_object).toJson(QJsonDocument::Compact); }

private:
    QJsonObject m_object;
};

// Shorthand for commands that take a single argument. The QString becomes a JSON string value
// whatever type name is given.
QByteArray argument(const char* name, const char* type, const QString& value)
{
    return Arguments().add(name, type, value);
}

// Word's standard colours for text.
const QList<std::pair<QString, QColor>> fontColors = {
    {QStringLiteral("黑色"), QColor(0, 0, 0)},      {QStringLiteral("红色"), QColor(255, 0, 0)},
    {QStringLiteral("深红"), QColor(192, 0, 0)},    {QStringLiteral("橙色"), QColor(255, 192, 0)},
    {QStringLiteral("黄色"), QColor(255, 255, 0)},  {QStringLiteral("绿色"), QColor(0, 176, 80)},
    {QStringLiteral("蓝色"), QColor(0, 112, 192)},  {QStringLiteral("深蓝"), QColor(0, 32, 96)},
    {QStringLiteral("紫色"), QColor(112, 48, 160)}, {QStringLiteral("灰色"), QColor(128, 128, 128)},
};

// A plain 16×16 square of the colour, used beside each preset in the font colour menu.
QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The engine's picture of the command with a bar of the colour under it, as Word shows
// the colour it applies.
QIcon colorIcon(const QColor& color)
{
    // When CommandIcons has no picture for .uno:Color the pixmap is null. The fallback draws an
    // "A" in the top 13 rows, which leaves rows 13–15 free for the colour bar.
    QPixmap pixmap = CommandIcons::installed().icon(".uno:Color").pixmap(16, 16);
    if (pixmap.isNull()) {
        pixmap = QPixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawText(QRect(0, 0, 16, 13), Qt::AlignCenter, QStringLiteral("A"));
    }
    QPainter painter(&pixmap);
    // The bar covers the bottom three rows of either picture, so the icon always shows the colour
    // that will be applied.
    painter.fillRect(QRect(0, 13, 16, 3), color);
    return QIcon(pixmap);
}

QString tipOf(const QAction* action)
{
    // Keeps the text before the first '(' and drops any "...". For example, "查找(&F)..." gives "查找"
    // and "1.5 倍行距(&5)" gives "1.5 倍行距". Text without '(' is kept whole, minus "...".
    return action->text().section(u'(', 0, 0).remove(QStringLiteral("..."));
}

} // namespace

// Every action is built here, once, before any menu or toolbar exists. m_fontColor must exist
// before showFontColor() paints its icon. The closing documentChanged() leaves everything disabled
// until the view shows a document.
FrameCommands::FrameCommands(DocumentView* view, QWidget* owner)
    : QObject(owner)
    , m_view(view)
    , m_owner(owner)
{
    // Save and page setup carry no engine command. They only emit signals for the owner to handle,
    // and because the command is empty they never enter m_byCommand.
    m_save = add(QStringLiteral("保存(&S)"), {}, QKeySequence::Save);
    m_save->setIcon(CommandIcons::installed().icon(".uno:Save"));
    connect(m_save, &QAction::triggered, this, &FrameCommands::saveTriggered);
    m_pageSetup = add(QStringLiteral("页面设置(&U)..."), {});
    m_pageSetup->setIcon(CommandIcons::installed().icon(".uno:PageDialog"));
    connect(m_pageSetup, &QAction::triggered, this, &FrameCommands::pageSetupTriggered);

    add(QStringLiteral("撤销(&U)"), ".uno:Undo", QKeySequence::Undo);
    add(QStringLiteral("恢复(&R)"), ".uno:Redo", QKeySequence::Redo);
    // Cut, copy and paste go to the view's own slots, not to send(), so read-only gating for them
    // depends on the enabled state that documentChanged sets.
    m_cut = add(QStringLiteral("剪切(&T)"), {}, QKeySequence::Cut);
    connect(m_cut, &QAction::triggered, m_view, &DocumentView::cut);
    m_copy = add(QStringLiteral("复制(&C)"), {}, QKeySequence::Copy);
    connect(m_copy, &QAction::triggered, m_view, &DocumentView::copy);
    m_paste = add(QStringLiteral("粘贴(&P)"), {}, QKeySequence::Paste);
    connect(m_paste, &QAction::triggered, m_view, &DocumentView::paste);
    QAction* selectAll = add(QStringLiteral("全选(&L)"), ".uno:SelectAll", QKeySequence::SelectAll);
    // Find and replace both pass ".uno:SearchDialog", so both get it as icon and object name. The
    // replace action is renamed just below so the two can be told apart.
    m_find = addAction(QStringLiteral("查找(&F)..."), ".uno:SearchDialog", &FrameCommands::find);
    m_find->setShortcut(QKeySequence::Find);
    // The shortcut fires only while focus is inside a widget the action was added to, so it does
    // not trigger from other windows.
    m_find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_view, &DocumentView::findRequested, this, &FrameCommands::find);
    m_replace = addAction(QStringLiteral("替换(&H)..."), ".uno:SearchDialog", &FrameCommands::replace);
    m_replace->setObjectName(QStringLiteral("Replace"));
    // Spelled out: the platform's "Replace" is Ctrl+R or nothing on some Linux desktops.
    m_replace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    m_replace->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Ctrl+H works while the document has the focus, whether the menu bar is shown or not.
    m_owner->addAction(m_replace);
    // documentChanged keeps these four enabled in a read-only document. Replace stays reachable
    // there, but the dialog is told that replacing is not allowed.
    m_lookingActions = {m_copy, selectAll, m_find, m_replace};

    // Checkable actions are ticked by stateChanged from the engine's reports, not only by being
    // clicked.
    add(QStringLiteral("加粗(&B)"), ".uno:Bold", {}, true);
    add(QStringLiteral("倾斜(&I)"), ".uno:Italic", {}, true);
    add(QStringLiteral("下划线(&U)"), ".uno:Underline", {}, true);
    m_fontColor = add(QStringLiteral("字体颜色(&C)"), {});
    m_fontColor->setObjectName(QStringLiteral("FontColor"));
    // Clicking the main colour action reapplies the last chosen colour, m_color, which starts as
    // red.
    connect(m_fontColor, &QAction::triggered, this, [this] { setFontColor(m_color); });
    showFontColor();
    add(QStringLiteral("左对齐(&L)"), ".uno:LeftPara", {}, true);
    add(QStringLiteral("居中(&E)"), ".uno:CenterPara", {}, true);
    add(QStringLiteral("右对齐(&R)"), ".uno:RightPara", {}, true);
    add(QStringLiteral("两端对齐(&J)"), ".uno:JustifyPara", {}, true);
    add(QStringLiteral("单倍行距(&1)"), ".uno:SpacePara1", {}, true);
    add(QStringLiteral("1.5 倍行距(&5)"), ".uno:SpacePara15", {}, true);
    add(QStringLiteral("2 倍行距(&2)"), ".uno:SpacePara2", {}, true);
    add(QStringLiteral("减少缩进(&D)"), ".uno:DecrementIndent");
    add(QStringLiteral("增加缩进(&I)"), ".uno:IncrementIndent");
    add(QStringLiteral("项目符号(&M)"), ".uno:DefaultBullet", {}, true);
    add(QStringLiteral("编号(&N)"), ".uno:DefaultNumbering", {}, true);
    add(QStringLiteral("格式刷(&P)"), ".uno:FormatPaintbrush", {}, true);

    add(QStringLiteral("分页符(&B)"), ".uno:InsertPagebreak");
    // Actions made with addAction take the engine command only as icon and object name. They stay
    // out of m_byCommand, so engine state reports never reach them.
    m_table = addAction(QStringLiteral("表格(&T)..."), ".uno:InsertTable", &FrameCommands::insertTableDialog);
    m_picture = addAction(QStringLiteral("图片(&P)..."), ".uno:InsertGraphic", &FrameCommands::insertPicture);
    m_pageNumber =
        addAction(QStringLiteral("页码(&N)"), ".uno:InsertPageNumberField", &FrameCommands::insertPageNumber);
    // The tooltip shows the exact text that insertPageNumber puts in the footers.
    m_pageNumber->setToolTip(QStringLiteral("在页脚插入页码：%1").arg(pageNumberText()));
    m_headerOn = addAction(QStringLiteral("编辑页眉(&H)"), ".uno:InsertPageHeader", &FrameCommands::headerOn);
    m_footerOn = addAction(QStringLiteral("编辑页脚(&F)"), ".uno:InsertPageFooter", &FrameCommands::footerOn);
    // A null icon name leaves the action with no object name and no icon.
    m_headerOff = addAction(QStringLiteral("删除页眉(&E)"), nullptr, &FrameCommands::headerOff);
    m_footerOff = addAction(QStringLiteral("删除页脚(&O)"), nullptr, &FrameCommands::footerOff);
    add(QStringLiteral("在上方插入行(&A)"), ".uno:InsertRowsBefore");
    add(QStringLiteral("在下方插入行(&B)"), ".uno:InsertRowsAfter");
    add(QStringLiteral("在左侧插入列(&L)"), ".uno:InsertColumnsBefore");
    add(QStringLiteral("在右侧插入列(&R)"), ".uno:InsertColumnsAfter");
    add(QStringLiteral("删除行(&D)"), ".uno:DeleteRows");
    add(QStringLiteral("删除列(&C)"), ".uno:DeleteColumns");
    add(QStringLiteral("合并单元格(&M)"), ".uno:MergeCells");

    add(QStringLiteral("修订(&T)"), ".uno:TrackChanges", {}, true);
    add(QStringLiteral("显示修订标记(&S)"), ".uno:ShowTrackedChanges", {}, true);
    add(QStringLiteral("接受此修订(&A)"), ".uno:AcceptTrackedChange");
    add(QStringLiteral("拒绝此修订(&R)"), ".uno:RejectTrackedChange");
    add(QStringLiteral("接受所有修订(&C)"), ".uno:AcceptAllTrackedChanges");
    add(QStringLiteral("拒绝所有修订(&J)"), ".uno:RejectAllTrackedChanges");
    m_comment =
        addAction(QStringLiteral("新建批注(&M)..."), ".uno:InsertAnnotation", &FrameCommands::insertComment);

    // Every state report the view relays is routed to stateChanged, including reports for commands
    // that have no action here.
    connect(m_view, &DocumentView::commandStateChanged, this, &FrameCommands::stateChanged);
    // Sets the initial enabled state. No boxes exist yet, so readParagraphStyles returns early at
    // this point.
    documentChanged();
}

QAction* FrameCommands::add(const QString& text, const QByteArray& command, const QKeySequence& shortcut,
                            bool checkable)
{
    // The action is owned by this object, so it lives as long as FrameCommands, whichever menus or
    // bars show it.
    auto* action = new QAction(text, this);
    // Shortcuts belong to the view while it has the focus; the menu only shows them.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    action->setCheckable(checkable);
    // The tooltip is taken from the text once, at creation, with the accelerator and ellipsis
    // stripped.
    action->setToolTip(tipOf(action));
    if (!command.isEmpty()) {
        // The object name is the command itself, for example ".uno:Bold". m_byCommand maps the
        // command to this action, so later lookups by command find the action registered last
        // under that name.
        action->setObjectName(QString::fromLatin1(command));
        action->setIcon(CommandIcons::installed().icon(command));
        // The command is captured by value, so each action keeps its own copy for send().
        connect(action, &QAction::triggered, this, [this, command] { send(command); });
        m_byCommand.insert(command, action);
    }
    // Every action, including those with no command, is listed here so documentChanged can enable
    // or disable it.
    m_documentActions << action;
    return action;
}

QAction* FrameCommands::addAction(const QString& text, const char* icon, void (FrameCommands::*slot)())
{
    // An empty command means add() connects nothing. The only trigger handler is the runCommand
    // wrapper added below.
    QAction* action = add(text, {});
    if (icon) {
        action->setObjectName(QString::fromLatin1(icon));
        action->setIcon(CommandIcons::installed().icon(icon));
    }
    connect(action, &QAction::triggered, this,
            [this, slot] { runCommand([this, slot] { (this->*slot)(); }); });
    return action;
}

OfficeDocument* FrameCommands::document() const
{
    return m_view->document();
}

// All engine commands from this class pass through here, except search(), which posts directly.
void FrameCommands::send(const QByteArray& command, const QByteArray& arguments)
{
    // Searching only moves the selection; every other command may change the text.
    const bool looks = command == ".uno:SelectAll" || command == ".uno:ExecuteSearch";
    // Read-only lets only SelectAll and ExecuteSearch through. For example, .uno:Bold is silently
    // dropped and nothing is posted.
    if (m_readOnly && !looks)
        return;
    if (OfficeDocument* shown = document()) {
        // With no document shown the command is dropped. After posting, focus goes back to the
        // view so typing continues in the document.
        shown->postCommand(command, arguments);
        m_view->setFocus();
    }
}

// Recomputes enabling whenever the document or read-only state changes. For example, a read-only
// document keeps Copy enabled and disables Bold, and with no document every action is disabled,
// Save included.
void FrameCommands::documentChanged()
{
    OfficeDocument* shown = document();
    for (QAction* action : std::as_const(m_documentActions))
        action->setEnabled(shown && (!m_readOnly || m_lookingActions.contains(action)));
    for (QWidget* widget : std::as_const(m_editingWidgets))
        widget->setEnabled(shown && !m_readOnly);
    if (m_findDialog)
        m_findDialog->setReplaceAllowed(!m_readOnly);
    if (shown)
        connect(shown, &OfficeDocument::engineEvent, this, &FrameCommands::engineEvent, Qt::UniqueConnection);
    readParagraphStyles();
}

void FrameCommands::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    documentChanged();
}

// Does nothing until createToolBar has made the style box. Signals are blocked while the box is
// cleared and refilled.
void FrameCommands::readParagraphStyles()
{
    if (!m_style)
        return;
    const QSignalBlocker blocker(m_style);
    m_style->clear();
    OfficeDocument* shown = document();
    if (!shown)
        return;
    // getCommandValues returns a C string that is released with free() once it has been copied
    // into the QByteArray.
    char* values = shown->lok().getCommandValues(".uno:StyleApply");
    const QStringList styles = StyleNames::paragraphStyles(QByteArray(values));
    free(values);
    // Each item's text is the shown name and its data is the engine name. The activated handler
    // sends the data.
    for (const QString& style : styles)
        m_style->addItem(StyleNames::shown(style), style);
    // clear() lost the selection, so the style last reported by the engine is shown again.
    showStyle(m_shownStyle);
}

void FrameCommands::showStyle(const QString& engineName)
{
    // The name is stored even before the box exists, so readParagraphStyles can show it once the
    // list is filled.
    m_shownStyle = engineName;
    if (!m_style)
        return;
    const QSignalBlocker blocker(m_style);
    const QString shownName = StyleNames::shown(engineName);
    // The engine name is looked up first, then the shown text. If neither matches, the index is -1
    // and the selection is cleared, but setEditText still shows the name in the edit field.
    int index = m_style->findData(engineName);
    if (index < 0)
        index = m_style->findText(shownName);
    m_style->setCurrentIndex(index);
    m_style->setEditText(shownName);
}

void FrameCommands::stateChanged(const QByteArray& command, const QByteArray& value)
{
    // A checkable action is checked exactly when the value is "true". Any other value, such as
    // "false", unchecks it.
    if (QAction* action = m_byCommand.value(command); action && action->isCheckable()) {
        action->setChecked(value == "true");
    } else if (command == ".uno:CharFontName" && m_font) {
        const QSignalBlocker blocker(m_font);
        // Signals are blocked, so showing the engine's font does not count as the user choosing
        // one.
        m_font->setEditText(QString::fromUtf8(value));
    } else if (command == ".uno:FontHeight" && m_size) {
        const QSignalBlocker blocker(m_size);
        // A selection of mixed sizes reports 0: Word shows an empty box then.
        m_size->setEditText(value == "0" ? QString() : QString::fromUtf8(value));
    } else if (command == ".uno:StyleApply") {
        // Paragraph style reports are handled whether or not the style box exists yet.
        showStyle(QString::fromUtf8(value));
    }
}

void FrameCommands::engineEvent(int type, const QByteArray&)
{
    // Only "search not found" is handled, and only while the dialog is visible. The message quotes
    // the text currently in the find field.
    if (type == LOK_CALLBACK_SEARCH_NOT_FOUND && m_findDialog && m_findDialog->isVisible())
        m_findDialog->showResult(QStringLiteral("找不到“%1”。").arg(m_findDialog->findText()));
}

// Must run after the constructor, since every entry is looked up in m_byCommand or taken from the
// member actions.
QMenuBar* FrameCommands::createMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
    // Keeps the bar inside the window instead of moving it to the platform's global menu.
    bar->setNativeMenuBar(false);
    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(m_save);
    file->addAction(m_pageSetup);
    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(m_byCommand.value(".uno:Undo"));
    edit->addAction(m_byCommand.value(".uno:Redo"));
    edit->addSeparator();
    edit->addActions({m_cut, m_copy, m_paste, m_byCommand.value(".uno:SelectAll")});
    edit->addSeparator();
    edit->addAction(m_find);
    edit->addAction(m_replace);
    QMenu* format = bar->addMenu(QStringLiteral("格式(&O)"));
    for (const char* command : std::initializer_list<const char*>{
             ".uno:Bold",       ".uno:Italic",          ".uno:Underline",
             nullptr,           ".uno:LeftPara",        ".uno:CenterPara",
             ".uno:RightPara",  ".uno:JustifyPara",     nullptr,
             ".uno:SpacePara1", ".uno:SpacePara15",     ".uno:SpacePara2",
             nullptr,           ".uno:DecrementIndent", ".uno:IncrementIndent",
             nullptr,           ".uno:DefaultBullet",   ".uno:DefaultNumbering",
             nullptr,           ".uno:FormatPaintbrush"}) {
        // A null entry in the list marks a separator.
        if (command)
            format->addAction(m_byCommand.value(command));
        else
            format->addSeparator();
    }
    // fontColorMenu() builds a new menu on each call, so the menu bar and the toolbar each get
    // their own copy.
    format->addMenu(fontColorMenu());
    QMenu* insert = bar->addMenu(QStringLiteral("插入(&I)"));
    insert->addAction(m_byCommand.value(".uno:InsertPagebreak"));
    insert->addAction(m_table);
    insert->addAction(m_picture);
    insert->addSeparator();
    insert->addAction(m_pageNumber);
    insert->addActions({m_headerOn, m_footerOn, m_headerOff, m_footerOff});
    QMenu* table = bar->addMenu(QStringLiteral("表格(&A)"));
    for (const char* command : std::initializer_list<const char*>{
             ".uno:InsertRowsBefore", ".uno:InsertRowsAfter", ".uno:InsertColumnsBefore",
             ".uno:InsertColumnsAfter", nullptr, ".uno:DeleteRows", ".uno:DeleteColumns", nullptr,
             ".uno:MergeCells"}) {
        if (command)
            table->addAction(m_byCommand.value(command));
        else
            table->addSeparator();
    }
    QMenu* review = reviewMenu();
    // reviewMenu() parents its menu to the owner. Reparenting to the bar ties the menu's lifetime
    // to the bar. The flags are passed because setParent with a widget alone resets them, and the
    // menu would no longer be a popup.
    review->setParent(bar, review->windowFlags());
    bar->addMenu(review);
    return bar;
}

// A new menu on each call, filled with the shared actions, so ticks and enabled state match the
// menu bar and the toolbar.
QMenu* FrameCommands::reviewMenu()
{
    auto* menu = new QMenu(QStringLiteral("审阅(&R)"), m_owner);
    menu->setObjectName(QStringLiteral("ReviewMenu"));
    menu->addAction(m_byCommand.value(".uno:TrackChanges"));
    menu->addAction(m_byCommand.value(".uno:ShowTrackedChanges"));
    menu->addSeparator();
    for (const char* command : {".uno:AcceptTrackedChange", ".uno:RejectTrackedChange",
                                ".uno:AcceptAllTrackedChanges", ".uno:RejectAllTrackedChanges"})
        menu->addAction(m_byCommand.value(command));
    menu->addSeparator();
    menu->addAction(m_comment);
    return menu;
}

QMenu* FrameCommands::lineSpacingMenu()
{
    auto* menu = new QMenu(QStringLiteral("行距(&S)"), m_owner);
    for (const char* command : {".uno:SpacePara1", ".uno:SpacePara15", ".uno:SpacePara2"})
        menu->addAction(m_byCommand.value(command));
    return menu;
}

QMenu* FrameCommands::tableMenu()
{
    auto* menu = new QMenu(QStringLiteral("插入表格"), m_owner);
    // The grid picker is embedded as a menu entry through QWidgetAction. The entry below it opens
    // the dialog for sizes larger than the grid shows.
    auto* picker = new TableGridPicker(menu);
    picker->setObjectName(QStringLiteral("TableGridPicker"));
    auto* grid = new QWidgetAction(menu);
    grid->setDefaultWidget(picker);
    menu->addAction(grid);
    menu->addSeparator();
    menu->addAction(m_table);
    connect(picker, &TableGridPicker::picked, this, [this, menu](int rows, int columns) {
        // The menu is closed before inserting, so it does not stay open over the new table.
        menu->close();
        runCommand([&] { insertTable(rows, columns); });
    });
    return menu;
}

QMenu* FrameCommands::headerFooterMenu()
{
    auto* menu = new QMenu(QStringLiteral("页眉和页脚"), m_owner);
    menu->addActions({m_pageNumber, m_headerOn, m_footerOn});
    menu->addSeparator();
    menu->addActions({m_headerOff, m_footerOff});
    return menu;
}

// Each preset captures its colour by value. Cancelling the "other colours" dialog returns an
// invalid colour, which leaves everything unchanged.
QMenu* FrameCommands::fontColorMenu()
{
    auto* menu = new QMenu(QStringLiteral("字体颜色(&C)"), m_owner);
    for (const auto& [name, color] : fontColors) {
        QAction* choice = menu->addAction(swatch(color), name);
        connect(choice, &QAction::triggered, this, [this, color] { setFontColor(color); });
    }
    menu->addSeparator();
    QAction* other = menu->addAction(QStringLiteral("其他颜色(&M)..."));
    connect(other, &QAction::triggered, this, [this] {
        const QColor color = QColorDialog::getColor(m_color, m_owner, QStringLiteral("字体颜色"));
        if (color.isValid())
            setFontColor(color);
    });
    return menu;
}

// With a main action, the button shows and triggers that action and only its arrow opens the menu.
// Without one, the whole button opens the menu, and the tooltip text stands in when the engine has
// no picture.
QToolButton* FrameCommands::menuButton(QToolBar* bar, const QString& tip, const QByteArray& icon, QMenu* menu,
                                       QAction* main)
{
    auto* button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    if (main) {
        button->setDefaultAction(main);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        button->setPopupMode(QToolButton::InstantPopup);
        const QIcon picture = CommandIcons::installed().icon(icon);
        if (picture.isNull())
            button->setText(tip);
        else
            button->setIcon(picture);
    }
    button->setMenu(menu);
    bar->addWidget(button);
    // Listed as an editing widget, so documentChanged disables it in a read-only document.
    m_editingWidgets << button;
    return button;
}

// Creates the three boxes, so m_style, m_font and m_size are non-null only after this has run.
QToolBar* FrameCommands::createToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    m_style = new QComboBox(bar);
    m_style->setObjectName(QStringLiteral("StyleBox"));
    m_style->setToolTip(QStringLiteral("段落样式"));
    m_style->setEditable(true);
    m_style->setInsertPolicy(QComboBox::NoInsert);
    m_style->setMinimumContentsLength(6);
    m_style->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The index's item data holds the engine's style name, which is sent with the paragraph style
    // family.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        const QString style = m_style->itemData(index).toString();
        send(".uno:StyleApply", Arguments()
                                    .add("Style", "string", style)
                                    .add("FamilyName", "string", QStringLiteral("ParagraphStyles")));
    });
    m_font = new QFontComboBox(bar);
    m_font->setObjectName(QStringLiteral("FontBox"));
    m_font->setToolTip(QStringLiteral("字体"));
    m_font->setMinimumContentsLength(7);
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The box starts empty until the engine reports the caret's font.
    m_font->setEditText({});
    connect(m_font, &QFontComboBox::textActivated, this, [this](const QString& family) {
        send(".uno:CharFontName", argument("CharFontName.FamilyName", "string", family));
    });
    m_size = new QComboBox(bar);
    m_size->setObjectName(QStringLiteral("SizeBox"));
    m_size->setEditable(true);
    m_size->setToolTip(QStringLiteral("字号"));
    m_size->setMinimumContentsLength(3);
    m_size->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const char* size : {"8", "9", "10", "10.5", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                             "28", "36", "48", "72"})
        m_size->addItem(QString::fromLatin1(size));
    m_size->setEditText({});
    connect(m_size, &QComboBox::textActivated, this, [this](const QString& size) {
        // The chosen or typed text is sent as the value, as a JSON string under the type "float".
        // For example, "10.5" is sent as given.
        send(".uno:FontHeight", argument("FontHeight.Height", "float", size));
    });
    bar->addWidget(m_style);
    bar->addWidget(m_font);
    bar->addWidget(m_size);
    m_editingWidgets << m_style << m_font << m_size;
    bar->addSeparator();

    // Adds the shared actions found by command, so the toolbar and the menu bar share checked and
    // enabled state.
    const auto addCommands = [&](std::initializer_list<const char*> commands) {
        for (const char* command : commands)
            bar->addAction(m_byCommand.value(command));
    };
    addCommands({".uno:Bold", ".uno:Italic", ".uno:Underline"});
    menuButton(bar, QStringLiteral("字体颜色"), {}, fontColorMenu(), m_fontColor)
        ->setObjectName(QStringLiteral("FontColorButton"));
    bar->addSeparator();
    addCommands({".uno:LeftPara", ".uno:CenterPara", ".uno:RightPara", ".uno:JustifyPara"});
    menuButton(bar, QStringLiteral("行距"), ".uno:LineSpacing", lineSpacingMenu())
        ->setObjectName(QStringLiteral("LineSpacingButton"));
    addCommands({".uno:DecrementIndent", ".uno:IncrementIndent", ".uno:DefaultBullet",
                 ".uno:DefaultNumbering", ".uno:FormatPaintbrush"});
    bar->addSeparator();
    menuButton(bar, QStringLiteral("插入表格"), {}, tableMenu(), m_table)
        ->setObjectName(QStringLiteral("TableButton"));
    bar->addAction(m_picture);
    menuButton(bar, QStringLiteral("页码"), {}, headerFooterMenu(), m_pageNumber)
        ->setObjectName(QStringLiteral("PageNumberButton"));
    bar->addAction(m_pageSetup);
    bar->addSeparator();
    bar->addAction(m_find);
    addCommands({".uno:Undo", ".uno:Redo"});
    bar->addSeparator();
    addCommands({".uno:TrackChanges"});
    bar->addAction(m_comment);
    menuButton(bar, QStringLiteral("审阅"), ".uno:AcceptTrackedChangeToNext", reviewMenu())
        ->setObjectName(QStringLiteral("ReviewButton"));

    // An engine without its pictures still gets a readable toolbar.
    for (QAction* action : bar->actions()) {
        // Widget entries and separators are skipped. Any other action without an engine picture
        // gets its stripped menu text as icon text.
        if (action->icon().isNull() && !qobject_cast<QWidgetAction*>(action) && !action->isSeparator())
            action->setIconText(tipOf(action));
    }
    // Applies the enabled state to the new widgets and reads the paragraph styles into the new
    // style box.
    documentChanged();
    return bar;
}

void FrameCommands::setFontColor(const QColor& color)
{
    // Remembered so the main colour button reapplies it, and the icon is repainted even when
    // send() drops the command.
    m_color = color;
    showFontColor();
    // Alpha is masked off: QColor(0,112,192) gives 0x0070C0, which is 28864, sent as a "long".
    send(".uno:Color", Arguments().add("Color", "long", int(color.rgb() & 0xffffff)));
}

void FrameCommands::showFontColor()
{
    m_fontColor->setIcon(colorIcon(m_color));
}

// The dialog is created once, parented to the owner. The QPointer becomes null if the dialog is
// destroyed, and a new one is then made. Replace permission is refreshed on every open.
void FrameCommands::find()
{
    if (!document())
        return;
    if (!m_findDialog) {
        m_findDialog = new FindReplaceDialog(m_owner);
        connect(m_findDialog, &FindReplaceDialog::requested, this, &FrameCommands::search);
    }
    m_findDialog->setReplaceAllowed(!m_readOnly);
    m_findDialog->openForFind();
}

void FrameCommands::replace()
{
    if (!document())
        return;
    // find() creates or raises the dialog first, so m_findDialog is set before the replace row is
    // shown.
    find();
    m_findDialog->openForReplace();
}

void FrameCommands::search(FindReplaceDialog::Action action)
{
    // Read-only permits only FindNext. Replace and ReplaceAll are ignored here even if they were
    // requested.
    if (!document() || (m_readOnly && action != FindReplaceDialog::Action::FindNext))
        return;
    const QByteArray arguments = FindReplaceDialog::searchArguments(
        m_findDialog->findText(), m_findDialog->replaceText(), m_findDialog->matchCase(), action);
    // Posted directly rather than through send(), so focus is not moved to the view and stays in
    // the dialog.
    document()->postCommand(".uno:ExecuteSearch", arguments);
}

void FrameCommands::insertTableDialog()
{
    if (!document() || m_readOnly)
        return;
    // A modal dialog. Columns range from 1 to 64 and rows from 1 to 1000, both starting at 2.
    QDialog dialog(m_owner);
    dialog.setWindowTitle(QStringLiteral("插入表格"));
    auto* columns = new QSpinBox(&dialog);
    columns->setRange(1, 64);
    columns->setValue(2);
    auto* rows = new QSpinBox(&dialog);
    rows->setRange(1, 1000);
    rows->setValue(2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("列数(&C)："), columns);
    form->addRow(QStringLiteral("行数(&R)："), rows);
    form->addRow(buttons);
    // insertTable takes rows first and columns second, the reverse of the order the form shows
    // them.
    if (dialog.exec() == QDialog::Accepted)
        insertTable(rows->value(), columns->value());
    // Focus returns to the view whether the dialog was accepted or cancelled.
    m_view->setFocus();
}

void FrameCommands::insertTable(int rows, int columns)
{
    // For example, 3 rows and 4 columns post Rows 3 and Columns 4, both typed "long". send() still
    // applies the read-only check.
    send(".uno:InsertTable", Arguments().add("Rows", "long", rows).add("Columns", "long", columns));
}

void FrameCommands::insertPicture()
{
    if (!document() || m_readOnly)
        return;
    const QString file =
        Prompter::current().openFile({QStringLiteral("插入图片"),
                                      {},
                                      QStringLiteral("图片|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff"),
                                      {}});
    // An empty path means the user cancelled the file choice.
    if (file.isEmpty())
        return;
    send(".uno:InsertGraphic",
         argument("FileName", "string", QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)));
}

void FrameCommands::insertPageNumber()
{
    OfficeDocument* shown = document();
    if (!shown || m_readOnly)
        return;
    // In one step through the document model: commands posted one after another could
    // be interleaved with a save and land partly elsewhere.
    if (!shown->insertPageNumbers())
        Prompter::current().information(QStringLiteral("插入页码"),
                                        QStringLiteral("每一页的页脚中已有页码。"));
    m_view->setFocus();
}

// An empty page style name means every page style of the document. The engine puts
// the caret into a header or footer it has just made.
void FrameCommands::headerOn()
{
    send(".uno:InsertPageHeader",
         Arguments().add("PageStyle", "string", QString()).add("On", "boolean", true));
}

void FrameCommands::footerOn()
{
    // Like headerOn, but for the footer.
    send(".uno:InsertPageFooter",
         Arguments().add("PageStyle", "string", QString()).add("On", "boolean", true));
}

void FrameCommands::headerOff()
{
    // On false removes the header from every page style. The command goes through send(), so
    // read-only drops it.
    send(".uno:InsertPageHeader",
         Arguments().add("PageStyle", "string", QString()).add("On", "boolean", false));
}

void FrameCommands::footerOff()
{
    send(".uno:InsertPageFooter",
         Arguments().add("PageStyle", "string", QString()).add("On", "boolean", false));
}

void FrameCommands::insertComment()
{
    if (!document() || m_readOnly)
        return;
    QString text;
    // A cancelled prompt, or text that is empty or only spaces, inserts nothing.
    if (!Prompter::current().promptForName(QStringLiteral("新建批注"), QStringLiteral("批注内容："), text) ||
        text.trimmed().isEmpty())
        return;
    // Through the document model: the engine's own command leaves the caret in the new
    // comment, as if its text were still to be typed there.
    if (OfficeDocument* shown = document())
        shown->insertComment(text);
    m_view->setFocus();
}
