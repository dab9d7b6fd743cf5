#pragma once

#include "Support/PngFixtures.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

// A PNG of the lines drawn now in a large plain font, dark on `background`: text the real
// recogniser reads back exactly.
inline QByteArray renderedTextPNG(const QStringList& lines,
    const QString& family = QStringLiteral("DejaVu Sans"), QColor background = Qt::white)
{
    QImage image(1200, 120 + 110 * int(lines.size()), QImage::Format_ARGB32);
    image.fill(background);
    {
        QPainter painter(&image);
        QFont font(family);
        font.setPixelSize(64);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(60, 120 + 110 * int(i), lines[i]);
    }
    return pngfixtures::encoded(image);
}
