#pragma once

#include <QString>
#include <Qt>

class QColor;
class QFont;
class QPainter;
class QRectF;

// One line of text, optionally led by an interface symbol, that shrinks to fit rather than wrap.
// No instances.
class FittedLabel
{
public:
    FittedLabel() = delete;

    // Centred in box (or aligned as asked): when it does not fit, the font shrinks down to
    // minimumScale of its size and then the text is cut off with an ellipsis; it never wraps.
    // Returns the scale used.
    static qreal paint(QPainter& painter, const QRectF& box, const QString& text,
        const QString& symbolName, const QFont& font, const QColor& colour, qreal minimumScale,
        Qt::Alignment alignment = Qt::AlignCenter);
    // The width such a label needs at full size.
    static qreal width(const QString& text, const QString& symbolName, const QFont& font);
};
