#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The capsule that badges, tags and status captions are drawn on: a box whose ends are half
// circles, filled with one colour, its text centred in the given font and colour.
class TechCapsule
{
public:
    TechCapsule() = delete;

    // Paints the capsule filling rect with text on it; leaves the painter's state as it was.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& fill,
        const QString& text, const QFont& font, const QColor& textColour);
};
