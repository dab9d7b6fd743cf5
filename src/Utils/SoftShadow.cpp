/*
 * Draws soft shadows by stacking faint, progressively larger copies of a path, and a raised
 * surface that puts a fill and an outline over such a shadow. paint works inside a saved painter
 * state, so the caller's pen, brush and transform come back unchanged. paintRaisedSurface calls
 * paint first so that the fill drawn afterwards covers the part of the shadow under the shape.
 */
#include "Utils/SoftShadow.h"

#include "Utils/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void SoftShadow::paint(QPainter& painter, const QPainterPath& shape, const QColor& colour,
    qreal radius, const QPointF& offset)
{
    // A fully transparent colour would draw nothing, so no layers are drawn.
    if (colour.alpha() == 0) {
        return;
    }
    // Concentric copies of the shape, each a little larger and all faint, add up to a fall-off
    // close to a blur without an offscreen buffer per paint.
    const int steps = std::clamp(static_cast<int>(std::ceil(radius / 2.0)), 2, 10);
    QColor layer = colour;
    // Each layer carries 1/steps of the alpha, so where all layers overlap the shadow comes near
    // the colour's own opacity; radius 4 gives ceil(4/2) = 2 steps of half the alpha each.
    layer.setAlphaF(static_cast<float>(colour.alphaF() / steps));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    painter.translate(offset);
    const QRectF bounds = shape.boundingRect();
    for (int i = 0; i < steps; ++i) {
        // The last layer grows by 0.6 of radius on every side; radius 10 gives 5 steps growing by
        // 1.2, 2.4, 3.6, 4.8 and 6 pixels.
        const qreal grow = radius * (static_cast<qreal>(i + 1) / steps) * 0.6;
        // An empty bounding box would divide by zero in the scale below, so nothing is drawn for
        // it.
        if (bounds.width() <= 0 || bounds.height() <= 0) {
            break;
        }
        QTransform t;
        t.translate(bounds.center().x(), bounds.center().y());
        // Scaling about the box's centre keeps each copy centred on the shape while widening it by
        // grow on each side.
        t.scale((bounds.width() + 2 * grow) / bounds.width(),
            (bounds.height() + 2 * grow) / bounds.height());
        t.translate(-bounds.center().x(), -bounds.center().y());
        painter.drawPath(t.map(shape));
    }
    painter.restore();
}

void SoftShadow::paintRaisedSurface(
    QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& line)
{
    // The shadow is half as opaque as the outline colour, spread over 4 pixels and dropped 2
    // pixels down.
    paint(painter, shape, ThemePalette::withOpacity(line, 0.5), 4, QPointF(0, 2));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
