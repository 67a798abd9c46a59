/*
 * Builds a dialog's top band out of child widgets: a white frame holding a 40 x 40 picture, a text
 * label laid directly on the dialog over the band's area, and a sunken line along the band's lower
 * edge.
 */
#include "resources/HeaderBand.h"

#include "resources/Pictures.h"

#include <QFrame>
#include <QLabel>

void addHeaderBand(QWidget* dialog, const HeaderBand& band)
{
    auto* white = new QFrame(dialog);
    // The width is read once, here, so the band does not follow later resizes of the dialog.
    white->setGeometry(0, 0, dialog->width(), band.height);
    white->setAutoFillBackground(true);
    white->setStyleSheet(QStringLiteral("background: white;"));
    auto* picture = new QLabel(white);
    picture->setGeometry(QRect(band.pictureAt, QSize(40, 40)));
    picture->setPixmap(Pictures::icon(band.picture).pixmap(40, 40));
    auto* memo = new QLabel(band.text, dialog);
    memo->setObjectName(band.memoName);
    memo->setGeometry(band.memo);
    auto* bevel = new QFrame(dialog);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // The two-pixel line starts one pixel above the band's height, so it straddles the band's
    // bottom edge.
    bevel->setGeometry(0, band.height - 1, dialog->width(), 2);
}
