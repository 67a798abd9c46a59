/*
 * Searches a project's briefings by name or by content. Name mode hides the dialog and walks the
 * index model's nodes, showing each name match and asking whether to go on. It then reports the
 * count and accepts. Content mode needs the project's ProjectSearch and enlarges the dialog to
 * show a result list. Picking a result shows its node and selects the hit in the document through
 * .uno:ExecuteSearch, and F3 or Shift+F3 repeat that search forwards or backwards. The chosen mode
 * is stored on the project, so the next dialog opens in it.
 */
#include "project/FindIndex.h"

#include "common/Prompter.h"
#include "common/WindowPlacement.h"
#include "data/RecordTreeModel.h"
#include "frame/DocumentView.h"
#include "frame/FramerControl.h"
#include "frame/OfficeDocument.h"
#include "project/DocumentPane.h"
#include "project/MDIChild.h"
#include "project/PromptForName.h"
#include "resources/Fonts.h"
#include "resources/Pictures.h"
#include "search/ProjectSearch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>

// The dialog holds a reference to the project, so the project must outlive it.
TFrmFindIndex::TFrmFindIndex(TFrmChild& project, QWidget* parent)
    : QDialog(parent)
    , TxtInput(new QPlainTextEdit(this))
    , BtnOK(new QPushButton(QStringLiteral("查找(&F)"), this))
    , BtnCancle(new QPushButton(QStringLiteral("取消(&C)"), this))
    , RbName(new QRadioButton(QStringLiteral("名称"), this))
    , RbContent(new QRadioButton(QStringLiteral("内容"), this))
    , ListResults(new QListWidget(this))
    , LabelResults(new QLabel(this))
    , m_project(project)
{
    setObjectName(QStringLiteral("FrmFindIndex"));
    setWindowTitle(QStringLiteral("交底查找"));
    setFont(Fonts::dialog());
    // This is the name-mode size; setContentMode switches between it and 640 by 421.
    setFixedSize(340, 221);
    auto* icon = new QLabel(this);
    icon->setGeometry(8, 20, 47, 48);
    icon->setPixmap(Pictures::icon(10).pixmap(40, 40));
    auto* prompt = new QLabel(QStringLiteral("请输入你要查找的交底资料名称\"关键字\"。"), this);
    m_prompt = prompt;
    prompt->setObjectName(QStringLiteral("Label8"));
    prompt->setGeometry(72, 14, 228, 12);
    TxtInput->setObjectName(QStringLiteral("TxtInput"));
    TxtInput->setGeometry(72, 33, 257, 150);
    QPalette tip = TxtInput->palette();
    // The text box takes the tooltip background colour.
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    TxtInput->setPalette(tip);
    // The filter turns Enter into a click on BtnOK, so Enter never adds a line break in the box.
    TxtInput->installEventFilter(this);
    TxtInput->setTabChangesFocus(true); // Tab reaches the buttons and the results
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(172, 192, 75, 22);
    BtnOK->setDefault(true);
    BtnCancle->setObjectName(QStringLiteral("BtnCancle"));
    BtnCancle->setGeometry(254, 192, 75, 22);
    setTabOrder(TxtInput, BtnOK);
    setTabOrder(BtnOK, BtnCancle);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmFindIndex::BtnOKClick);
    connect(BtnCancle, &QPushButton::clicked, this, &QDialog::reject);
    // The choice sits under the icon, so the name search keeps its layout.
    RbName->setObjectName(QStringLiteral("RbName"));
    RbName->setGeometry(8, 100, 60, 18);
    RbName->setChecked(true);
    RbContent->setObjectName(QStringLiteral("RbContent"));
    RbContent->setGeometry(8, 122, 60, 18);
    // Without a search, content mode cannot be chosen and the dialog stays in name mode.
    RbContent->setEnabled(m_project.search() != nullptr);
    ListResults->setObjectName(QStringLiteral("ListResults"));
    // At y 230 the list lies below the 221 px name-mode height, and shows only once content mode
    // enlarges the dialog.
    ListResults->setGeometry(8, 230, 624, 180);
    LabelResults->setObjectName(QStringLiteral("LabelResults"));
    LabelResults->setGeometry(8, 192, 160, 22);
    // The filter makes Enter in the list open the current result.
    ListResults->installEventFilter(this);
    connect(ListResults, &QListWidget::itemClicked, this, &TFrmFindIndex::showResult);
    connect(RbContent, &QRadioButton::toggled, this, &TFrmFindIndex::setContentMode);
    // F3 and Shift+F3 walk the hits of the shown result inside its document.
    const auto walk = [this](bool backward) {
        // Does nothing before any result with hit text has been opened, or when the frame holds no
        // document.
        OfficeDocument* shown = m_project.documentPane().frame().document();
        if (shown && !m_lastHit.isEmpty())
            selectInDocument(*shown, m_lastHit, backward);
    };
    // Both shortcuts belong to this dialog, so they act only while its window is active.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
            [walk] { walk(false); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
            [walk] { walk(true); });
    // A hit selected in the document is not left under this dialog.
    connect(m_project.documentPane().frame().view(), &DocumentView::selectionMoved, this,
            &TFrmFindIndex::uncoverSelection);
    // The choice made last time in this window stands.
    if (m_project.findsContent() && RbContent->isEnabled())
        RbContent->setChecked(true);
    else
        setContentMode(false);
    TxtInput->setFocus();
}

void TFrmFindIndex::uncoverSelection()
{
    const DocumentView* view = m_project.documentPane().frame().view();
    // Nothing moves while the dialog or the document view is hidden.
    if (!isVisible() || !view->isVisible())
        return;
    // The selection is clipped to the visible viewport; a selection scrolled out of view leaves
    // the dialog where it is.
    const QRect hit = view->selectionRect().intersected(view->viewport()->rect());
    const QScreen* screen = this->screen();
    if (hit.isEmpty() || !screen)
        return;
    // Mapped to global coordinates so it can be compared with the dialog's frame geometry.
    const QRect shown(view->viewport()->mapToGlobal(hit.topLeft()), hit.size());
    const QPoint place = WindowPlacement::aside(frameGeometry(), shown, screen->availableGeometry());
    if (place != frameGeometry().topLeft())
        move(place);
}

void TFrmFindIndex::setContentMode(bool content)
{
    // Stored on the project, so the choice outlives this dialog.
    m_project.setFindsContent(content);
    m_prompt->setText(content ? QStringLiteral("请输入要在交底内容中查找的文字（多个词用空格分开）。")
                              : QStringLiteral("请输入你要查找的交底资料名称\"关键字\"。"));
    // The longer content-mode prompt needs a 520 px label.
    m_prompt->resize(content ? 520 : 228, m_prompt->height());
    ListResults->setVisible(content);
    LabelResults->setVisible(content);
    if (content)
        setFixedSize(640, 421);
    else
        setFixedSize(340, 221);
}

// Builds the path from the top ancestor down to the parent, leaving out the node's own name: a
// node under A then B gives "A/B". A top-level node or an unknown ID gives an empty string.
QString TFrmFindIndex::folderPath(qint64 id) const
{
    const RecordTreeModel& model = m_project.indexModel();
    for (const QModelIndex& node : model.nodes()) {
        if (model.cellText(node, QStringLiteral("ID")).toLongLong() != id)
            continue;
        QStringList names;
        for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
            names.prepend(up.data().toString());
        return names.join(QLatin1Char('/'));
    }
    return {};
}

void TFrmFindIndex::searchContent()
{
    ListResults->clear();
    ProjectSearch* search = m_project.search();
    if (!search)
        return;
    // simplified() trims the text and collapses whitespace runs, line breaks included, into single
    // spaces.
    const QString query = TxtInput->toPlainText().simplified();
    // What was just stored is read by a worker in moments: wait for it, not longer.
    search->waitForStores(3000);
    const QList<SearchHit> hits = search->index().search(query);
    for (const SearchHit& hit : hits) {
        QString snippet = hit.snippet;
        // A negative hitStart means there is nothing to mark; otherwise the hit is bracketed, so
        // "abcdef" with start 2 and length 2 becomes "ab【cd】ef".
        if (hit.hitStart >= 0)
            snippet = snippet.left(hit.hitStart) + QStringLiteral("【") +
                      snippet.mid(hit.hitStart, hit.hitLength) + QStringLiteral("】") +
                      snippet.mid(hit.hitStart + hit.hitLength);
        const QString folder = folderPath(hit.id);
        auto* item =
            new QListWidgetItem(QStringLiteral("%1    %2\n%3").arg(hit.name, folder, snippet), ListResults);
        // The record ID is kept for showResult, and the unmarked hit text for the search inside
        // the document.
        item->setData(Qt::UserRole, hit.id);
        item->setData(Qt::UserRole + 1,
                      hit.hitStart >= 0 ? hit.snippet.mid(hit.hitStart, hit.hitLength) : QString());
    }
    QString state = QStringLiteral("找到 %1 份交底").arg(hits.size());
    // While indexing runs, the count covers only what is indexed so far, so the done/total figures
    // are shown with it.
    if (search->isIndexing())
        state += QStringLiteral("（已索引 %1/%2）").arg(search->done()).arg(search->total());
    LabelResults->setText(state);
    // The first row becomes current, so Enter in the list opens it at once.
    if (!hits.isEmpty())
        ListResults->setCurrentRow(0);
}

void TFrmFindIndex::showResult(QListWidgetItem* item)
{
    if (!item)
        return;
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    const QString hit = item->data(Qt::UserRole + 1).toString();
    const RecordTreeModel& model = m_project.indexModel();
    // Looked up by ID; a result whose record has since gone does nothing.
    for (const QModelIndex& node : model.nodes()) {
        if (model.cellText(node, QStringLiteral("ID")).toLongLong() != id)
            continue;
        m_project.showIndexNode(node);
        // Stored before selecting, so F3 continues from this hit.
        m_lastHit = hit;
        m_project.rememberContentHit(hit);
        OfficeDocument* shown = m_project.documentPane().frame().document();
        if (shown && !hit.isEmpty()) {
            // The first hit, also when the briefing was on screen with its caret further on.
            shown->postCommand(".uno:GoToStartOfDoc");
            selectInDocument(*shown, hit);
        }
        return;
    }
}

void TFrmFindIndex::selectInDocument(OfficeDocument& document, const QString& text, bool backward)
{
    // Each argument is a typed object whose value is always given as a string.
    const auto typed = [](const char* type, const QString& value) {
        return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), value}};
    };
    QJsonObject arguments;
    arguments.insert(QStringLiteral("SearchItem.SearchString"), typed("string", text));
    arguments.insert(QStringLiteral("SearchItem.Backward"),
                     typed("boolean", backward ? QStringLiteral("true") : QStringLiteral("false")));
    arguments.insert(QStringLiteral("SearchItem.Command"), typed("long", QStringLiteral("0")));
    document.postCommand(".uno:ExecuteSearch", QJsonDocument(arguments).toJson(QJsonDocument::Compact));
}

// Enter in the text box searches with what has been typed so far.
bool TFrmFindIndex::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the list opens the current result and is consumed, instead of pressing the default
    // button.
    if (watched == ListResults && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showResult(ListResults->currentItem());
            return true;
        }
    }
    if (watched == TxtInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in the text box clicks BtnOK, which acts in whichever mode is chosen.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmFindIndex::BtnOKClick()
{
    if (RbContent->isChecked()) {
        searchContent();
        return;
    }
    // Name mode hides the dialog, so the nodes it shows stay uncovered while the questions are
    // asked.
    hide();
    const QString keyword = trimName(TxtInput->toPlainText());
    int found = 0;
    if (!keyword.isEmpty()) {
        // Every node, the first one included, in the order the index was read.
        for (const QModelIndex& node : m_project.indexModel().nodes()) {
            // A case-sensitive substring test on the node's display text.
            if (!node.data().toString().contains(keyword, Qt::CaseSensitive))
                continue;
            m_project.showIndexNode(node);
            ++found;
            const QString question = QStringLiteral("查找关键字：") + keyword +
                                     QStringLiteral("\r\r已经找到第\"") + QString::number(found) +
                                     QStringLiteral("\"个与其对应的交底资料,是否继续查找下一个？");
            // Answering no stops the walk; found keeps the number shown so far.
            if (!Prompter::current().question(QStringLiteral("提示"), question))
                break;
        }
    }
    if (found == 0)
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("查找完毕,没有发现你要查找的交底资料?"));
    else
        Prompter::current().information(QStringLiteral("提示"),
                                        QStringLiteral("查找完毕,共到:%1张交底资料").arg(found));
    // Every name search ends by accepting; content mode returned earlier, keeping the dialog open
    // for more results.
    accept();
}
