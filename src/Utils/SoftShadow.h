#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QPainterPath;
class QPointF;

// Shadows that lift shapes off their background, drawn without an offscreen buffer. No
// instances.
class SoftShadow
{
public:
    SoftShadow() = delete;

    // A soft shadow of shape (blurred over about radius pixels) moved by offset, in colour.
    static void paint(QPainter& painter, const QPainterPath& shape, const QColor& colour,
        qreal radius, const QPointF& offset);
    // A field or row lifted off its background: shape filled with `fill` over a soft shadow of
    // half-opaque `line`, outlined in `line`.
    static void paintRaisedSurface(
        QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& line);
};
