#include "shell/About.h"

#include "frame/DocumentEngine.h"
#include "resources/Fonts.h"
#include "shell/VersionInfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于 墨川施工交底管理软件"));
    setFont(Fonts::dialog());
    setFixedSize(419, 341);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->setPixmap(QIcon(QStringLiteral(":/pictures/about.svg")).pixmap(QSize(110, 238)));
    auto* product = new QLabel(QStringLiteral("墨川施工交底管理软件 V%1").arg(VersionInfo::program()), this);
    product->setObjectName(QStringLiteral("ProductName"));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    product->setFont(bold);
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("MemoInfo"));
    memo->setReadOnly(true);
    memo->setPlainText(
        QStringLiteral("编制施工技术交底的桌面软件：按工程管理交底文件夹与交底文档，"
                       "从素材库勾选素材、选择交底样式，一次生成多份交底，并把工程概况写入每一份交底。\n\n"
                       "文档的显示与编辑由 LibreOffice 完成。"));
    QPalette face = memo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    memo->setPalette(face);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("Btnclose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(product);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    text->addWidget(line2);
    // The same lines as "briefing --version".
    auto* versions = new QLabel(VersionInfo::text(DocumentEngine::instance().programFolder()), this);
    versions->setObjectName(QStringLiteral("VersionInfo"));
    versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(versions);
    text->addWidget(new QLabel(QStringLiteral("产品信息："), this));
    text->addWidget(memo, 1);
    text->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    text->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(text, 1);
}
