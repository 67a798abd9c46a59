#pragma once

#include <QImage>

// Dark pixels in a picture of a document view (every second row and column): the
// view has painted text once there are a couple of hundred.
inline int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 80;
    }
    return dark;
}
