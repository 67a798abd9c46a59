/*
 * Builds a non-modal find-and-replace dialog whose buttons emit requested(action) only after
 * checking that there is text to find and, for replacing, that replacing is allowed. The receiver
 * then reads findText, replaceText and matchCase and can turn them into a compact JSON argument
 * object with searchArguments. The replace row appears only when the opening call asks for it and
 * m_replaceAllowed is set. The receiver reports outcomes through showResult, and editing the
 * search text clears the old result.
 */
#include "frame/FindReplaceDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// SvxSearchCmd and TransliterationFlags of the engine.
int searchCommand(FindReplaceDialog::Action action)
{
    switch (action) {
    case FindReplaceDialog::Action::FindNext: return 0;
    case FindReplaceDialog::Action::Replace: return 2;
    case FindReplaceDialog::Action::ReplaceAll: return 3;
    }
    // Reached only for a value outside the three listed actions; it gives the same 0 as FindNext.
    return 0;
}
constexpr int ignoreCase = 0x100;
constexpr int ignoreWidth = 0x800; // full-width and half-width letters match, as in Word

// Wraps a value as {"type": ..., "value": ...}, the shape every entry built in searchArguments
// takes.
QJsonObject typed(const char* type, const QJsonValue& value)
{
    return {{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("value"), value}};
}

} // namespace

FindReplaceDialog::FindReplaceDialog(QWidget* parent)
    : QDialog(parent)
    , m_find(new QLineEdit(this))
    , m_replace(new QLineEdit(this))
    , m_replaceLabel(new QLabel(QStringLiteral("替换为(&I)："), this))
    , m_matchCase(new QCheckBox(QStringLiteral("区分大小写(&C)"), this))
    , m_findNext(new QPushButton(QStringLiteral("查找下一处(&F)"), this))
    , m_replaceOne(new QPushButton(QStringLiteral("替换(&R)"), this))
    , m_replaceAll(new QPushButton(QStringLiteral("全部替换(&A)"), this))
    , m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("FindReplaceDialog"));
    m_find->setObjectName(QStringLiteral("FindText"));
    m_replace->setObjectName(QStringLiteral("ReplaceText"));
    m_matchCase->setObjectName(QStringLiteral("MatchCase"));
    m_findNext->setObjectName(QStringLiteral("FindNext"));
    m_replaceOne->setObjectName(QStringLiteral("ReplaceOne"));
    m_replaceAll->setObjectName(QStringLiteral("ReplaceAll"));
    m_result->setObjectName(QStringLiteral("SearchResult"));
    // Non-modal, so the window behind it keeps taking input while the dialog stays open.
    setModal(false);

    auto* findLabel = new QLabel(QStringLiteral("查找内容(&N)："), this);
    findLabel->setBuddy(m_find);
    m_replaceLabel->setBuddy(m_replace);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    // As the default button, Enter pressed in either field runs Find Next.
    m_findNext->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_find, 0, 1);
    fields->addWidget(m_replaceLabel, 1, 0);
    fields->addWidget(m_replace, 1, 1);
    fields->addWidget(m_matchCase, 2, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_findNext, m_replaceOne, m_replaceAll, close})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addLayout(fields, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_result);
    m_find->setMinimumWidth(260);

    connect(m_findNext, &QPushButton::clicked, this, [this] { ask(Action::FindNext); });
    connect(m_replaceOne, &QPushButton::clicked, this, [this] { ask(Action::Replace); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { ask(Action::ReplaceAll); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Any edit of the search text clears the previous outcome, so a shown result never belongs to
    // a different search string.
    connect(m_find, &QLineEdit::textChanged, this, [this] { m_result->clear(); });
}

void FindReplaceDialog::openForFind()
{
    setWindowTitle(QStringLiteral("查找"));
    showReplaceRow(false);
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    m_find->selectAll();
}

void FindReplaceDialog::openForReplace()
{
    setWindowTitle(QStringLiteral("查找和替换"));
    showReplaceRow(true);
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    m_find->selectAll();
}

void FindReplaceDialog::showReplaceRow(bool shown)
{
    // The row needs both the caller's request and permission, so openForReplace on a read-only
    // setup still shows only the find row.
    shown = shown && m_replaceAllowed;
    for (QWidget* widget : {static_cast<QWidget*>(m_replaceLabel), static_cast<QWidget*>(m_replace),
                            static_cast<QWidget*>(m_replaceOne), static_cast<QWidget*>(m_replaceAll)})
        widget->setVisible(shown);
    // Shrinks or grows the dialog to fit the row that was hidden or shown.
    adjustSize();
}

void FindReplaceDialog::setReplaceAllowed(bool allowed)
{
    m_replaceAllowed = allowed;
    // Only hides the row. Allowing replacing again shows nothing until the next openForReplace.
    if (!allowed)
        showReplaceRow(false);
}

QString FindReplaceDialog::findText() const
{
    return m_find->text();
}

QString FindReplaceDialog::replaceText() const
{
    return m_replace->text();
}

bool FindReplaceDialog::matchCase() const
{
    return m_matchCase->isChecked();
}

void FindReplaceDialog::showResult(const QString& text)
{
    m_result->setText(text);
}

void FindReplaceDialog::ask(Action action)
{
    // An empty search string never reaches the engine. The user gets a message and the focus goes
    // back to the field.
    if (m_find->text().isEmpty()) {
        showResult(QStringLiteral("请先输入要查找的内容。"));
        m_find->setFocus();
        return;
    }
    // Replace and Replace All are dropped silently while replacing is not allowed, without any
    // message.
    if (action != Action::FindNext && !m_replaceAllowed)
        return;
    m_result->clear();
    emit requested(action);
}

QByteArray FindReplaceDialog::searchArguments(const QString& find, const QString& replace, bool matchCase,
                                              Action action)
{
    QJsonObject arguments;
    arguments.insert(QStringLiteral("SearchItem.SearchString"), typed("string", find));
    arguments.insert(QStringLiteral("SearchItem.ReplaceString"), typed("string", replace));
    // The search always runs forward from the current position.
    arguments.insert(QStringLiteral("SearchItem.Backward"), typed("boolean", false));
    arguments.insert(QStringLiteral("SearchItem.Command"), typed("long", searchCommand(action)));
    // The conditional binds looser than |, so a case-sensitive search sends 0x800 and any other
    // sends 0x900. Width differences are ignored either way.
    arguments.insert(QStringLiteral("SearchItem.TransliterateFlags"),
                     typed("long", matchCase ? ignoreWidth : ignoreCase | ignoreWidth));
    // Compact output keeps the whole argument object on one line.
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}
