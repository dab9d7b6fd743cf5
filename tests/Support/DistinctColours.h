#pragma once

#include <QImage>
#include <QSet>

// How many colours the pixels of every step-th column of every step-th row show: a real
// picture shows many, a blank or a flat fill one or two.
inline int distinctColours(const QImage& image, int step)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
