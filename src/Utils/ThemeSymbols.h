#pragma once

#include <QFont>
#include <QString>

class QColor;
class QIcon;
class QPainter;
class QRectF;

// The interface symbols ("gearshape", "photo", ...): SVG files in the program's resources, drawn
// as vectors into the caller's painter, so they stay sharp at any device pixel ratio. The files
// are drawn in currentColor on a 100-unit square with strokes for a medium weight; the colour
// and the stroke width are put in at each paint. No instances.
class ThemeSymbols
{
public:
    ThemeSymbols() = delete;

    // Draws the symbol centred in box at a glyph size in pixels, in colour. Unknown names draw
    // nothing. weight thickens the strokes, as a symbol font's would.
    static void paint(QPainter& painter, const QString& name, const QRectF& box, qreal pixelSize,
        const QColor& colour, QFont::Weight weight = QFont::Medium);
    static bool has(const QString& name);
    // The symbol at pixelSize for device pixel ratios 1 and 2.
    static QIcon icon(const QString& name, int pixelSize, const QColor& colour,
        QFont::Weight weight = QFont::Medium);
};
