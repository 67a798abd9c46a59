#include "project/MDIChild.h"

#include "common/Prompter.h"
#include "frame/FramerControl.h"
#include "project/TempNumbers.h"
#include "resources/Fonts.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QStackedLayout>

TFrmChild::TFrmChild(const ProgramPaths& paths, QWidget* parent)
    : QWidget(parent)
    , FramerOffice(new TFramerControl(this))
    , PanelImage(new QLabel(this))
    , m_paths(paths)
    , m_tempNumber(TempNumbers::take())
{
    setObjectName(QStringLiteral("FrmChild"));
    setFont(Fonts::dialog());
    FramerOffice->setObjectName(QStringLiteral("FramerOffice"));
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setAlignment(Qt::AlignCenter);
    PanelImage->setAutoFillBackground(true);
    PanelImage->setPixmap(QIcon(QStringLiteral(":/pictures/panel.svg")).pixmap(QSize(480, 260)));

    // The picture panel lies over the frame; a document stays open behind it.
    auto* documentArea = new QStackedLayout(this);
    documentArea->setStackingMode(QStackedLayout::StackAll);
    documentArea->addWidget(FramerOffice);
    documentArea->addWidget(PanelImage);
    documentArea->setCurrentWidget(PanelImage);

    TimerLoadindex.setInterval(500);
    TimerLoadindex.setSingleShot(true);
    connect(&TimerLoadindex, &QTimer::timeout, this, &TFrmChild::TimerLoadindexTimer);
}

TFrmChild::~TFrmChild()
{
    TempNumbers::release(m_tempNumber);
}

void TFrmChild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        TimerLoadindex.start();
    }
}

void TFrmChild::TimerLoadindexTimer()
{
    TimerLoadindex.stop();
    FramerOffice->SetFrameMode(8);
    emit loaded();
}

bool TFrmChild::FormCloseQuery()
{
    const QString question = QStringLiteral("墨川工程交底文件：\n\n") + windowTitle() +
                             QStringLiteral("\n\n您真的要关闭此文件吗?");
    if (!Prompter::current().question(QStringLiteral("提示"), question))
        return false;
    FramerOffice->CloseDocument();
    QFile::remove(m_paths.tempDocument(m_tempNumber));
    QFile::remove(m_paths.styleCopy());
    return true;
}

void TFrmChild::closeEvent(QCloseEvent* event)
{
    if (m_closeAgreed || FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// The index, library and generation commands arrive with the windows that carry them.
void TFrmChild::dxBarAddDirClick() {}
void TFrmChild::dxBarAddDirChildClick() {}
void TFrmChild::dxBarAutoJDClick() {}
void TFrmChild::dxBarNewJDClick() {}
void TFrmChild::dxBarDelDocClick() {}
void TFrmChild::dxBarReNameDocClick() {}
void TFrmChild::dxBarFindDocClick() {}
void TFrmChild::dxBarGcInfoClick() {}
