#include "frame/FrameCommands.h"

#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "frame/DocumentView.h"
#include "frame/OfficeDocument.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>

namespace {

// LibreOffice's command arguments: {"Name":{"type":"string","value":"..."}}.
QByteArray argument(const char* name, const char* type, const QString& value)
{
    QJsonObject typed;
    typed.insert(QStringLiteral("type"), QString::fromLatin1(type));
    typed.insert(QStringLiteral("value"), value);
    QJsonObject arguments;
    arguments.insert(QString::fromLatin1(name), typed);
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

} // namespace

FrameCommands::FrameCommands(DocumentView* view, QWidget* owner)
    : QObject(owner)
    , m_view(view)
    , m_owner(owner)
{
    m_save = add(QStringLiteral("保存(&S)"), {}, QKeySequence::Save);
    connect(m_save, &QAction::triggered, this, &FrameCommands::saveTriggered);
    m_pageSetup = add(QStringLiteral("页面设置(&U)..."), {});
    connect(m_pageSetup, &QAction::triggered, this, &FrameCommands::pageSetupTriggered);

    add(QStringLiteral("撤销(&U)"), ".uno:Undo", QKeySequence::Undo);
    add(QStringLiteral("恢复(&R)"), ".uno:Redo", QKeySequence::Redo);
    m_cut = add(QStringLiteral("剪切(&T)"), {}, QKeySequence::Cut);
    connect(m_cut, &QAction::triggered, m_view, &DocumentView::cut);
    m_copy = add(QStringLiteral("复制(&C)"), {}, QKeySequence::Copy);
    connect(m_copy, &QAction::triggered, m_view, &DocumentView::copy);
    m_paste = add(QStringLiteral("粘贴(&P)"), {}, QKeySequence::Paste);
    connect(m_paste, &QAction::triggered, m_view, &DocumentView::paste);
    QAction* selectAll = add(QStringLiteral("全选(&L)"), ".uno:SelectAll", QKeySequence::SelectAll);
    m_find = add(QStringLiteral("查找(&F)..."), {}, QKeySequence::Find);
    connect(m_find, &QAction::triggered, this, &FrameCommands::find);
    connect(m_view, &DocumentView::findRequested, this, &FrameCommands::find);
    m_lookingActions = {m_copy, selectAll, m_find};

    add(QStringLiteral("加粗(&B)"), ".uno:Bold", {}, true);
    add(QStringLiteral("倾斜(&I)"), ".uno:Italic", {}, true);
    add(QStringLiteral("下划线(&U)"), ".uno:Underline", {}, true);
    add(QStringLiteral("左对齐(&L)"), ".uno:LeftPara", {}, true);
    add(QStringLiteral("居中(&E)"), ".uno:CenterPara", {}, true);
    add(QStringLiteral("右对齐(&R)"), ".uno:RightPara", {}, true);
    add(QStringLiteral("两端对齐(&J)"), ".uno:JustifyPara", {}, true);
    add(QStringLiteral("项目符号(&M)"), ".uno:DefaultBullet", {}, true);
    add(QStringLiteral("编号(&N)"), ".uno:DefaultNumbering", {}, true);

    add(QStringLiteral("分页符(&B)"), ".uno:InsertPagebreak");
    m_table = add(QStringLiteral("表格(&T)..."), {});
    connect(m_table, &QAction::triggered, this, &FrameCommands::insertTable);
    add(QStringLiteral("在上方插入行(&A)"), ".uno:InsertRowsBefore");
    add(QStringLiteral("在下方插入行(&B)"), ".uno:InsertRowsAfter");
    add(QStringLiteral("在左侧插入列(&L)"), ".uno:InsertColumnsBefore");
    add(QStringLiteral("在右侧插入列(&R)"), ".uno:InsertColumnsAfter");
    add(QStringLiteral("删除行(&D)"), ".uno:DeleteRows");
    add(QStringLiteral("删除列(&C)"), ".uno:DeleteColumns");
    add(QStringLiteral("合并单元格(&M)"), ".uno:MergeCells");

    connect(m_view, &DocumentView::commandStateChanged, this, &FrameCommands::stateChanged);
    documentChanged();
}

QAction* FrameCommands::add(const QString& text, const QByteArray& command, const QKeySequence& shortcut,
                            bool checkable)
{
    auto* action = new QAction(text, this);
    // Shortcuts belong to the view while it has the focus; the menu only shows them.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    action->setCheckable(checkable);
    if (!command.isEmpty()) {
        connect(action, &QAction::triggered, this, [this, command] { send(command); });
        m_byCommand.insert(command, action);
    }
    m_documentActions << action;
    return action;
}

OfficeDocument* FrameCommands::document() const
{
    return m_view->document();
}

void FrameCommands::send(const QByteArray& command, const QByteArray& arguments)
{
    // Searching only moves the selection; every other command may change the text.
    const bool looks = command == ".uno:SelectAll" || command == ".uno:ExecuteSearch";
    if (m_readOnly && !looks)
        return;
    if (OfficeDocument* shown = document()) {
        shown->postCommand(command, arguments);
        m_view->setFocus();
    }
}

void FrameCommands::documentChanged()
{
    const bool shown = document() != nullptr;
    for (QAction* action : std::as_const(m_documentActions))
        action->setEnabled(shown && (!m_readOnly || m_lookingActions.contains(action)));
    if (m_font)
        m_font->setEnabled(shown && !m_readOnly);
    if (m_size)
        m_size->setEnabled(shown && !m_readOnly);
}

void FrameCommands::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    documentChanged();
}

void FrameCommands::stateChanged(const QByteArray& command, const QByteArray& value)
{
    if (QAction* action = m_byCommand.value(command); action && action->isCheckable()) {
        action->setChecked(value == "true");
    } else if (command == ".uno:CharFontName" && m_font && !value.isEmpty()) {
        const QSignalBlocker blocker(m_font);
        m_font->setEditText(QString::fromUtf8(value));
    } else if (command == ".uno:FontHeight" && m_size && !value.isEmpty()) {
        const QSignalBlocker blocker(m_size);
        m_size->setEditText(QString::fromUtf8(value));
    }
}

QMenuBar* FrameCommands::createMenuBar(QWidget* parent)
{
    auto* bar = new QMenuBar(parent);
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
    QMenu* format = bar->addMenu(QStringLiteral("格式(&O)"));
    for (const char* command : std::initializer_list<const char*>{
             ".uno:Bold", ".uno:Italic", ".uno:Underline", nullptr, ".uno:LeftPara", ".uno:CenterPara",
             ".uno:RightPara", ".uno:JustifyPara", nullptr, ".uno:DefaultBullet", ".uno:DefaultNumbering"}) {
        if (command)
            format->addAction(m_byCommand.value(command));
        else
            format->addSeparator();
    }
    QMenu* insert = bar->addMenu(QStringLiteral("插入(&I)"));
    insert->addAction(m_byCommand.value(".uno:InsertPagebreak"));
    insert->addAction(m_table);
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
    return bar;
}

QToolBar* FrameCommands::createToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(16, 16));
    m_font = new QFontComboBox(bar);
    m_font->setToolTip(QStringLiteral("字体"));
    m_font->setMaximumWidth(160);
    connect(m_font, &QFontComboBox::textActivated, this, [this](const QString& family) {
        send(".uno:CharFontName", argument("CharFontName.FamilyName", "string", family));
    });
    m_size = new QComboBox(bar);
    m_size->setEditable(true);
    m_size->setToolTip(QStringLiteral("字号"));
    for (const char* size : {"8", "9", "10", "10.5", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                             "28", "36", "48", "72"})
        m_size->addItem(QString::fromLatin1(size));
    connect(m_size, &QComboBox::textActivated, this, [this](const QString& size) {
        send(".uno:FontHeight", argument("FontHeight.Height", "float", size));
    });
    bar->addWidget(m_font);
    bar->addWidget(m_size);
    bar->addSeparator();
    const QList<std::pair<const char*, QString>> buttons = {
        {".uno:Bold", QStringLiteral("B")},
        {".uno:Italic", QStringLiteral("I")},
        {".uno:Underline", QStringLiteral("U")},
        {nullptr, {}},
        {".uno:LeftPara", QStringLiteral("左")},
        {".uno:CenterPara", QStringLiteral("中")},
        {".uno:RightPara", QStringLiteral("右")},
        {".uno:JustifyPara", QStringLiteral("齐")},
        {nullptr, {}},
        {".uno:DefaultBullet", QStringLiteral("•")},
        {".uno:DefaultNumbering", QStringLiteral("1.")},
        {nullptr, {}},
        {".uno:Undo", QStringLiteral("↶")},
        {".uno:Redo", QStringLiteral("↷")},
    };
    for (const auto& [command, label] : buttons) {
        if (!command) {
            bar->addSeparator();
            continue;
        }
        QAction* action = m_byCommand.value(command);
        // The toolbar shows a short label; "加粗(&B)" becomes the tip "加粗".
        action->setIconText(label);
        action->setToolTip(action->text().section(u'(', 0, 0));
        bar->addAction(action);
    }
    documentChanged();
    return bar;
}

void FrameCommands::find()
{
    OfficeDocument* shown = document();
    if (!shown)
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(m_owner, QStringLiteral("查找"), QStringLiteral("查找内容："),
                                               QLineEdit::Normal, {}, &ok);
    if (!ok || text.isEmpty())
        return;
    // The answer comes back as a notification; one that says nothing was found is
    // reported once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(shown, &OfficeDocument::engineEvent, this, [connection, text](int type, const QByteArray&) {
            if (type == LOK_CALLBACK_SEARCH_NOT_FOUND) {
                QObject::disconnect(*connection);
                Prompter::current().information(QStringLiteral("查找"),
                                                QStringLiteral("找不到“%1”。").arg(text));
            } else if (type == LOK_CALLBACK_TEXT_SELECTION) {
                QObject::disconnect(*connection);
            }
        });
    QJsonObject arguments;
    arguments.insert(
        QStringLiteral("SearchItem.SearchString"),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("value"), text}});
    arguments.insert(QStringLiteral("SearchItem.Backward"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")},
                                 {QStringLiteral("value"), QStringLiteral("false")}});
    arguments.insert(QStringLiteral("SearchItem.Command"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("long")},
                                 {QStringLiteral("value"), QStringLiteral("0")}});
    send(".uno:ExecuteSearch", QJsonDocument(arguments).toJson(QJsonDocument::Compact));
}

void FrameCommands::insertTable()
{
    OfficeDocument* shown = document();
    if (!shown || m_readOnly)
        return;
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
    if (dialog.exec() == QDialog::Accepted)
        runCommand([&] { shown->insertTable(rows->value(), columns->value()); });
    m_view->setFocus();
}
