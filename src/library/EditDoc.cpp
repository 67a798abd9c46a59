/*
 * Hosts one library document in a framer control inside a window that stays on top. The
 * constructor wires a close action and the framer's save handler, which hands the caller's store
 * function to ShownDocument::store. The first show runs FormShow(), which opens the file and ties
 * it to the record. Closing goes through reject(), which closes only when FormCloseQuery() returns
 * true.
 */
#include "library/EditDoc.h"

#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "common/RecordKinds.h"
#include "frame/FramerControl.h"

#include <QAction>
#include <QFile>
#include <QVBoxLayout>

TFrmEditDoc::TFrmEditDoc(int mode, QString file, std::function<void(const QString&)> store, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , Tag(mode)
    , FramerDoc(new TFramerControl(this))
    , m_file(std::move(file))
    , m_store(std::move(store))
    , m_document(new ShownDocument(*FramerDoc, m_file, this))
    , m_record{mode == Style ? QString(TableName::Styles) : QString(TableName::Materials), 0, {}}
{
    setObjectName(QStringLiteral("FrmEditDoc"));
    setWindowTitle(QStringLiteral("编辑"));
    resize(681, 529);
    FramerDoc->setObjectName(QStringLiteral("FramerDoc"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FramerDoc);

    // Escape belongs to the document, so closing from the keyboard needs a key of its own.
    auto* close = new QAction(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("EditDocClose"));
    // Ctrl+W is put ahead of the platform's Close bindings unless it is already among them.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        keys.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &TFrmEditDoc::reject);
    addAction(close);
    // The same action also appears in the framer's file menu.
    FramerDoc->addFileMenuAction(close);
    FramerDoc->setSaveHandler([this] { m_document->store(m_store); });
}

void TFrmEditDoc::keepRecoveryCopies(const ShownDocument::Record& record, const RecoveryCopies* copies,
                                     const QString& database)
{
    m_record = record;
    m_document->keepRecoveryCopies(copies, database);
}

void TFrmEditDoc::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown limits FormShow() to the first show, so showing the window again after hiding it
    // does nothing more.
    if (!m_shown) {
        m_shown = true;
        runCommand([this] { FormShow(); });
    }
}

void TFrmEditDoc::FormShow()
{
    if (Tag == Material)
        setWindowTitle(QStringLiteral("编辑施工交底素材"));
    else if (Tag == Style)
        setWindowTitle(QStringLiteral("编辑施工交底样式"));
    // readyToShow is given FormShow itself as its callback; while it returns false, nothing is
    // opened.
    if (!FramerDoc->readyToShow([this] { FormShow(); }))
        return;
    FramerDoc->OpenDocument(m_file);
    m_document->tie(m_record);
    FramerDoc->PrepareDocument(0, 1, 0);
    FramerDoc->SetFrameMode(8);
    FramerDoc->setFocus();
}

bool TFrmEditDoc::FormCloseQuery()
{
    // Windows of any other mode close without a question.
    if (Tag != Material && Tag != Style)
        return true;
    // Nothing to keep: everything was stored with Ctrl+S, or nothing was changed.
    if (!m_document->hasChanges()) {
        m_document->forget();
        return true;
    }
    // The question is asked above this window, which stays on top.
    const QString question = Tag == Material
                                 ? QStringLiteral("当前施工交底素材已被修改,是否保存当前所做的修改?")
                                 : QStringLiteral("当前施工交底样式已被修改,是否保存当前所做的修改??");
    if (!Prompter::current().question(QStringLiteral("提示"), question)) {
        m_document->forget();
        return true;
    }
    // stored becomes true only when the lambda runs to its end. If store() fails, the document is
    // neither forgotten nor its file removed, and false keeps the window open with the changes.
    bool stored = false;
    runCommand([&] {
        // Stored first; the document goes only when its record has it.
        m_document->store(m_store);
        m_document->forget();
        QFile::remove(m_file);
        stored = true;
    });
    return stored;
}

void TFrmEditDoc::reject()
{
    if (FormCloseQuery())
        QDialog::reject();
}
