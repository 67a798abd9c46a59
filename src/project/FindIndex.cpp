#include "project/FindIndex.h"

#include "common/CommandGuard.h"
#include "common/Prompter.h"
#include "data/RecordTreeModel.h"
#include "project/MDIChild.h"
#include "project/PromptForName.h"
#include "resources/Fonts.h"
#include "resources/Pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

TFrmFindIndex::TFrmFindIndex(TFrmChild& project, QWidget* parent)
    : QDialog(parent)
    , TxtInput(new QPlainTextEdit(this))
    , BtnOK(new QPushButton(QStringLiteral("查找(&F)"), this))
    , BtnCancle(new QPushButton(QStringLiteral("取消(&C)"), this))
    , m_project(project)
{
    setObjectName(QStringLiteral("FrmFindIndex"));
    setWindowTitle(QStringLiteral("交底查找"));
    setFont(Fonts::dialog());
    setFixedSize(340, 221);
    auto* icon = new QLabel(this);
    icon->setGeometry(8, 20, 47, 48);
    icon->setPixmap(Pictures::icon(10).pixmap(40, 40));
    auto* prompt = new QLabel(QStringLiteral("请输入你要查找的交底资料名称\"关键字\"。"), this);
    prompt->setObjectName(QStringLiteral("Label8"));
    prompt->setGeometry(72, 14, 228, 12);
    TxtInput->setObjectName(QStringLiteral("TxtInput"));
    TxtInput->setGeometry(72, 33, 257, 150);
    QPalette tip = TxtInput->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    TxtInput->setPalette(tip);
    TxtInput->installEventFilter(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(172, 192, 75, 22);
    BtnOK->setDefault(true);
    BtnCancle->setObjectName(QStringLiteral("BtnCancle"));
    BtnCancle->setGeometry(254, 192, 75, 22);
    setTabOrder(TxtInput, BtnOK);
    setTabOrder(BtnOK, BtnCancle);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmFindIndex::BtnOKClick);
    connect(BtnCancle, &QPushButton::clicked, this, &QDialog::reject);
    TxtInput->setFocus();
}

// Enter in the text box searches with what has been typed so far.
bool TFrmFindIndex::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmFindIndex::BtnOKClick()
{
    hide();
    const QString keyword = trimName(TxtInput->toPlainText());
    auto* model = qobject_cast<RecordTreeModel*>(m_project.cxDBTreeIndex->model());
    int found = 0;
    if (model && !keyword.isEmpty()) {
        // Every node, the first one included, in the order the index was read.
        for (const QModelIndex& node : model->nodes()) {
            if (!node.data().toString().contains(keyword, Qt::CaseSensitive))
                continue;
            m_project.cxDBTreeIndex->setCurrentIndex(node);
            runCommand([this] { m_project.cxDBTreeIndexClick(); });
            ++found;
            const QString question = QStringLiteral("查找关键字：") + keyword +
                                     QStringLiteral("\r\r已经找到第\"") + QString::number(found) +
                                     QStringLiteral("\"个与其对应的交底资料,是否继续查找下一个？");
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
    accept();
}
