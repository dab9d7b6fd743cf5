/*
 * Paints a capsule, a rounded rectangle whose corner radius is half its height, filled with one
 * colour, with text centred over it, all inside a saved painter state.
 */
#include "Utils/TechCapsule.h"

#include <QPainter>
#include <QPainterPath>

void TechCapsule::paint(QPainter& painter, const QRectF& rect, const QColor& fill,
    const QString& text, const QFont& font, const QColor& textColour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(capsule, fill);
    painter.setFont(font);
    painter.setPen(textColour);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}
