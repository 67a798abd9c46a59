#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// The white band across the top of the program's dialogs: a picture, a line of
// explanation below its right side, and a sunken line under the band.
struct HeaderBand {
    int height;
    QPoint pictureAt; // a 40 x 40 picture
    int picture;      // index of Pictures::icon
    QRect memo;
    QString text;
    QString memoName;
};

// Adds the band to dialog, across its current width.
void addHeaderBand(QWidget* dialog, const HeaderBand& band);
