/*
 * Builds the pane's stack: the picture label lies over the frame in StackAll mode, with the status
 * label below. show() waits for the frame to be ready, re-queuing itself as a callback when it is
 * not. It then fetches the record, hands it to ShownDocument and applies read-only, where a
 * showing's look-only reason takes precedence over the project's read-only setting. Whether the
 * picture is hidden decides isDocumentShown and documentInSight. updateState rebuilds the status
 * text from the record and runs again on ShownDocument's signals.
 */
#include "project/DocumentPane.h"

#include "common/RecordKinds.h"
#include "data/Recordset.h"
#include "frame/FramerControl.h"

#include <QIcon>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

// m_hint is created as a child of m_picture, so it can only appear together with the picture.
DocumentPane::DocumentPane(const QString& file, QWidget* parent)
    : QWidget(parent)
    , m_frame(new TFramerControl)
    , m_picture(new QLabel)
    , m_hint(new QLabel(m_picture))
    , m_state(new QLabel)
{
    setObjectName(QStringLiteral("DocumentPane"));
    m_frame->setObjectName(QStringLiteral("FramerOffice"));
    m_picture->setObjectName(QStringLiteral("PanelImage"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setAutoFillBackground(true);
    m_picture->setStyleSheet(QStringLiteral("background: white;"));
    // The 260 px height here matches the spacing added below; changing one means changing the
    // other.
    m_picture->setPixmap(QIcon(QStringLiteral(":/pictures/panel.svg")).pixmap(QSize(480, 260)));
    // Below the picture, while the project holds nothing yet.
    m_hint->setObjectName(QStringLiteral("PanelHint"));
    m_hint->setText(QStringLiteral("工程还是空的。请先在左侧“工程目录”中点右键，"
                                   "选择“新建文件夹”，或选择“自动生成交底”从素材库生成交底。"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Centred with a spacing the picture's height and more above it, so the text
    // stands just below the centred picture.
    auto* hintLayout = new QVBoxLayout(m_picture);
    hintLayout->setContentsMargins(24, 0, 24, 0);
    hintLayout->addStretch(1);
    hintLayout->addSpacing(260 + 64);
    hintLayout->addWidget(m_hint);
    hintLayout->addStretch(1);
    // Hidden until setHintVisible(true).
    m_hint->hide();

    // The picture panel lies over the frame; a document stays open behind it.
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("PanelCell"));
    auto* stack = new QStackedLayout(area);
    // StackAll keeps the frame laid out and visible under the picture, so hiding the picture alone
    // reveals it.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_frame);
    stack->addWidget(m_picture);
    // The picture starts on top.
    stack->setCurrentWidget(m_picture);

    // Parented to this pane, yet deleted explicitly in the destructor, before the frame.
    m_document = new ShownDocument(*m_frame, file, this);
    connect(m_document, &ShownDocument::changesChanged, this, &DocumentPane::updateState);
    connect(m_document, &ShownDocument::recordChanged, this, &DocumentPane::updateState);
    m_state->setObjectName(QStringLiteral("DocumentState"));
    m_state->setContentsMargins(6, 2, 6, 2);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(area, 1);
    column->addWidget(m_state);
}

// The shown document is let go before the frame it is in.
DocumentPane::~DocumentPane()
{
    // Disconnected first, so no signal sent while it is being destroyed reaches updateState.
    disconnect(m_document, nullptr, this, nullptr);
    delete m_document;
    m_document = nullptr;
}

void DocumentPane::setReadOnly(bool readOnly, const QString& reason)
{
    // Kept while a look-only document is shown, so it applies again once the next ordinary record
    // is shown.
    m_readOnly = readOnly;
    m_readOnlyReason = reason;
    // The frame's toolbar follows at once, not with the next document shown.
    if (m_lookOnlyReason.isEmpty())
        m_frame->setReadOnly(readOnly, reason);
}

void DocumentPane::show(const Showing& showing)
{
    m_picture->hide();
    m_document->forget();
    // When the engine is not ready, the frame keeps a callback that repeats this showing; the
    // status line then clears, since the record was forgotten.
    if (!m_frame->readyToShow([this, showing] { show(showing); })) {
        updateState();
        return;
    }
    Recordset* records = showing.fetch();
    // A record that has gone leaves the frame empty and the status line untouched.
    if (!records)
        return;
    m_document->show({showing.table, showing.id, records->value(QStringLiteral("Name")).toString()},
                     *records);
    // Cleared for ordinary showings, so updateState stops quoting an earlier briefing's reason.
    m_lookOnlyReason = showing.lookOnly ? showing.lookOnlyReason : QString();
    if (showing.lookOnly)
        m_frame->setReadOnly(true, showing.lookOnlyReason);
    else
        m_frame->setReadOnly(m_readOnly, m_readOnlyReason);
    m_frame->PrepareDocument(0, 1, 0);
    // Runs after PrepareDocument and before the status line is updated.
    if (showing.prepared)
        showing.prepared();
    updateState();
}

void DocumentPane::showPicture(bool cancelWaiting)
{
    // Drops the frame's pending ready callback, so a show still waiting does not appear later.
    if (cancelWaiting)
        m_frame->cancelWaiting();
    m_picture->show();
    updateState();
}

void DocumentPane::showDocument()
{
    m_picture->hide();
    updateState();
}

bool DocumentPane::isDocumentShown() const
{
    // The picture's visibility alone decides this; a hidden picture means the frame is in sight.
    return m_picture->isHidden();
}

void DocumentPane::closeDocument()
{
    // Forgotten first, so updateState sees no record and clears the status line.
    m_document->forget();
    m_picture->show();
    updateState();
}

void DocumentPane::makeLookOnly(const QString& reason)
{
    m_lookOnlyReason = reason;
    m_frame->setReadOnly(true, reason);
    updateState();
}

void DocumentPane::setHintVisible(bool visible)
{
    m_hint->setVisible(visible);
}

OfficeDocument* DocumentPane::documentInSight() const
{
    // Null behind the picture, even when a document is open in the frame.
    return isDocumentShown() ? m_frame->document() : nullptr;
}

void DocumentPane::updateState()
{
    const auto& record = m_document->record();
    // Behind the picture panel (a folder is focused) no document is in sight.
    if (!record || !isDocumentShown()) {
        m_state->clear();
        return;
    }
    // Records of the Index table are briefings; any other record is material and is always
    // labelled read-only.
    const bool briefing = record->table == TableName::Index;
    QString state;
    // Briefing, writable, with changes: the line reads 交底“X”：有尚未保存的修改（Ctrl+S 保存）. Briefing,
    // stored, unchanged: 交底“X”：已保存.
    if (briefing && !m_lookOnlyReason.isEmpty())
        state = m_lookOnlyReason;
    else if (m_readOnly || !briefing)
        state = QStringLiteral("只读");
    else if (m_document->hasChanges())
        state = QStringLiteral("有尚未保存的修改（Ctrl+S 保存）");
    else if (m_document->wasStored())
        state = QStringLiteral("已保存");
    const QString what = briefing ? QStringLiteral("交底") : QStringLiteral("素材");
    // Only looked at: nothing to say beyond its name.
    m_state->setText(state.isEmpty() ? QStringLiteral("%1“%2”").arg(what, record->name)
                                     : QStringLiteral("%1“%2”：%3").arg(what, record->name, state));
}
