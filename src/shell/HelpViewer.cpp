/*
 * Shows the user guide in a top-level window: a QTextBrowser with history actions, a search box, a
 * list of matching pages and marked matches on the current page. Typing calls search, which fills
 * the list from GuideSearch and marks the words on the page; each page change through
 * sourceChanged marks them again. m_matches holds a cursor for each occurrence in document order
 * and m_current the selected one or -1; findNext and findPrevious step through them with
 * wrap-around, and select paints all matches pale and the current one stronger. m_openingListed
 * tells the sourceChanged handler that a page came from the list.
 */
#include "shell/HelpViewer.h"

#include "common/AppError.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString windowCaption = QStringLiteral("使用说明");

// A background-only highlight for one stretch of text, used by select for both colours.
QTextEdit::ExtraSelection marked(const QTextCursor& cursor, const QColor& colour)
{
    QTextEdit::ExtraSelection selection;
    selection.cursor = cursor;
    selection.format.setBackground(colour);
    return selection;
}

} // namespace

HelpViewer::HelpViewer(const QString& index, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , browser(new QTextBrowser(this))
    , searchBox(new QLineEdit(this))
    , pageList(new QListWidget(this))
    , m_folder(QFileInfo(index).absolutePath())
    , m_index(QUrl::fromLocalFile(QFileInfo(index).absoluteFilePath()))
    , m_guide(m_folder)
    , m_matchState(new QLabel(this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(windowCaption);
    // The members are already built at this point, so the guide folder has been read before a
    // missing index throws; the caller then gets no window.
    if (!QFileInfo(index).isFile())
        throw AppError(QStringLiteral("没有找到使用说明“%1”。\n请重新安装本程序。")
                           .arg(QDir::toNativeSeparators(index)));

    browser->setObjectName(QStringLiteral("browser"));
    browser->setOpenExternalLinks(true);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setPlaceholderText(QStringLiteral("在说明中查找，多个词用空格分开"));
    searchBox->setClearButtonEnabled(true);
    searchBox->setMaximumWidth(260);
    pageList->setObjectName(QStringLiteral("pageList"));
    pageList->hide();
    m_matchState->setObjectName(QStringLiteral("matchState"));

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("helpTools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto add = [&](const char* name, const QString& text, QStyle::StandardPixmap icon,
                         const QList<QKeySequence>& keys) {
        auto* action = tools->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // The keys work anywhere in this window, not only while the toolbar has focus.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    QAction* back = add("helpBack", QStringLiteral("后退"), QStyle::SP_ArrowBack,
                        QKeySequence::keyBindings(QKeySequence::Back));
    QAction* forward = add("helpForward", QStringLiteral("前进"), QStyle::SP_ArrowForward,
                           QKeySequence::keyBindings(QKeySequence::Forward));
    QAction* home = add("helpHome", QStringLiteral("目录"), QStyle::SP_DirHomeIcon,
                        {QKeySequence(Qt::ALT | Qt::Key_Home)});
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral(" 查找：")));
    tools->addWidget(searchBox);
    QAction* previous = add("helpFindPrevious", QStringLiteral("上一个"), QStyle::SP_ArrowUp,
                            {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    QAction* next =
        add("helpFindNext", QStringLiteral("下一个"), QStyle::SP_ArrowDown, {QKeySequence(Qt::Key_F3)});
    tools->addWidget(m_matchState);
    auto* closeWindow = new QAction(this);
    closeWindow->setObjectName(QStringLiteral("helpClose"));
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    // Ctrl+W is put first when the platform's Close keys lack it.
    if (!closeKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        closeKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeWindow->setShortcuts(closeKeys);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    // Added to the window, not the toolbar: no button appears, but the shortcut works.
    addAction(closeWindow);
    auto* focusSearch = new QAction(this);
    focusSearch->setShortcut(QKeySequence::Find);
    addAction(focusSearch);

    // Both stay disabled until the browser reports history in that direction.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, browser, &QTextBrowser::forward);
    // An empty topic means the contents page.
    connect(home, &QAction::triggered, this, [this] { showTopic({}); });
    connect(browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(previous, &QAction::triggered, this, &HelpViewer::findPrevious);
    connect(next, &QAction::triggered, this, &HelpViewer::findNext);
    connect(focusSearch, &QAction::triggered, this, [this] {
        searchBox->setFocus();
        searchBox->selectAll();
    });
    connect(searchBox, &QLineEdit::textChanged, this, &HelpViewer::search);
    connect(searchBox, &QLineEdit::returnPressed, this, &HelpViewer::findNext);
    connect(pageList, &QListWidget::itemActivated, this, &HelpViewer::openListedPage);
    connect(pageList, &QListWidget::itemClicked, this, &HelpViewer::openListedPage);
    connect(browser, &QTextBrowser::sourceChanged, this, [this] {
        // The window is named after the page's <title>, or the fixed caption when the page has
        // none.
        const QString title = browser->documentTitle();
        setWindowTitle(title.isEmpty() ? windowCaption : title);
        // A followed link keeps its place on the page: the words are marked, not visited.
        markMatches(m_openingListed);
        m_openingListed = false;
    });

    auto* split = new QSplitter(this);
    split->addWidget(pageList);
    split->addWidget(browser);
    split->setStretchFactor(1, 1);
    // The list starts hidden; search shows it once the query has words.
    split->setSizes({220, 800});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(split, 1);

    QSize size(1000, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    // Loaded last, once every connection is made, so the first sourceChanged sets the title and
    // runs markMatches.
    browser->setSource(m_index);
}

void HelpViewer::showTopic(const QString& topic)
{
    if (topic.isEmpty()) {
        browser->setSource(m_index);
        return;
    }
    // Resolved against the index's URL, so "briefings.html#new" opens that file of the guide
    // folder at its anchor.
    browser->setSource(m_index.resolved(QUrl(topic)));
}

QUrl HelpViewer::currentPage() const
{
    return browser->source();
}

void HelpViewer::search()
{
    pageList->clear();
    const QList<GuideSearch::Hit> hits = m_guide.find(searchBox->text());
    for (const GuideSearch::Hit& hit : hits) {
        // Page titles end in the guide's name, the same on every page.
        const QString title = hit.title.section(QStringLiteral(" – "), 0, 0);
        // The item reads as the title with its count, for example "导出（5处）"; the file goes into
        // UserRole for openListedPage.
        auto* item = new QListWidgetItem(QStringLiteral("%1（%2处）").arg(title).arg(hit.count), pageList);
        item->setData(Qt::UserRole, hit.file);
        item->setToolTip(hit.excerpt);
    }
    // The list is shown only while the query has words, so clearing the box hides it.
    pageList->setVisible(!GuideSearch::wordsOf(searchBox->text()).isEmpty());
    if (pageList->isVisible() && hits.isEmpty())
        new QListWidgetItem(QStringLiteral("没有哪一页含有这些词。"), pageList);
    // true: the view moves to the first match on the current page at each change of the query.
    markMatches(true);
}

void HelpViewer::markMatches(bool visitFirst)
{
    m_matches.clear();
    m_current = -1;
    QTextDocument* document = browser->document();
    for (const QString& word : GuideSearch::wordsOf(searchBox->text())) {
        // QTextDocument::find without flags ignores case; each word is searched on its own and the
        // hits of all words are gathered.
        for (QTextCursor found = document->find(word); !found.isNull(); found = document->find(word, found))
            m_matches.append(found);
    }
    // Sorted by position, so F3 walks the page from top to bottom instead of word by word.
    std::sort(m_matches.begin(), m_matches.end(), [](const QTextCursor& a, const QTextCursor& b) {
        return a.selectionStart() < b.selectionStart();
    });
    // -1 marks every match without moving the view.
    select(visitFirst && !m_matches.isEmpty() ? 0 : -1);
}

void HelpViewer::select(int match)
{
    m_current = match;
    QList<QTextEdit::ExtraSelection> selections;
    for (const QTextCursor& cursor : std::as_const(m_matches))
        selections.append(marked(cursor, QColor(255, 236, 140)));
    if (match >= 0) {
        selections.append(marked(m_matches[match], QColor(255, 170, 60)));
        // Only a cursor position is set, not a selection, and ensureCursorVisible scrolls it into
        // view.
        QTextCursor at(browser->document());
        at.setPosition(m_matches[match].selectionStart());
        browser->setTextCursor(at);
        browser->ensureCursorVisible();
    }
    browser->setExtraSelections(selections);
    // The label is empty when the query has no words, and otherwise gives the count on this page
    // or the current position within it.
    if (GuideSearch::wordsOf(searchBox->text()).isEmpty())
        m_matchState->clear();
    else if (m_matches.isEmpty())
        m_matchState->setText(QStringLiteral(" 本页没有找到"));
    else
        m_matchState->setText(
            m_current < 0 ? QStringLiteral(" 本页共 %1 处").arg(m_matches.size())
                          : QStringLiteral(" 本页第 %1/%2 处").arg(m_current + 1).arg(m_matches.size()));
}

void HelpViewer::findNext()
{
    if (!m_matches.isEmpty())
        select((m_current + 1) % int(m_matches.size()));
}

void HelpViewer::findPrevious()
{
    if (!m_matches.isEmpty())
        select((m_current + int(m_matches.size()) - 1) % int(m_matches.size()));
}

void HelpViewer::openListedPage()
{
    const QString file =
        pageList->currentItem() ? pageList->currentItem()->data(Qt::UserRole).toString() : QString();
    // No current item, or the "no page" item, which carries no file.
    if (file.isEmpty())
        return;
    if (browser->source().fileName() == file) {
        // The page is already shown, so no sourceChanged follows; the matches are marked here and
        // the first one is visited.
        markMatches(true);
        return;
    }
    // Read and reset by the sourceChanged handler, which then visits the first match rather than
    // keeping the place.
    m_openingListed = true;
    showTopic(file);
}
