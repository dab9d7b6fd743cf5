/*
 * Paints one line of text, optionally led by a theme symbol, that shrinks to fit its box. width()
 * measures what the label needs at full size. paint() compares that width with the box to pick a
 * font scale, then cuts off with an ellipsis whatever still does not fit.
 */
#include "Utils/FittedLabel.h"

#include "Utils/ThemeSymbols.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal symbolSpacing = 5;

qreal symbolSizeFor(const QFont& font)
{
    // A font sized in points reports a pixelSize() of -1, so the symbol then falls back to 12
    // pixels.
    return font.pixelSize() > 0 ? font.pixelSize() : 12;
}

} // namespace

qreal FittedLabel::width(const QString& text, const QString& symbolName, const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal width = metrics.horizontalAdvance(text);
    if (!symbolName.isEmpty() && ThemeSymbols::has(symbolName)) {
        // The symbol takes a square the size of the font's pixels. The gap after it is counted
        // only when text follows.
        width += symbolSizeFor(font) + (text.isEmpty() ? 0 : symbolSpacing);
    }
    return width;
}

qreal FittedLabel::paint(QPainter& painter, const QRectF& box, const QString& text,
    const QString& symbolName, const QFont& font, const QColor& colour, qreal minimumScale,
    Qt::Alignment alignment)
{
    const qreal natural = width(text, symbolName, font);
    qreal scale = 1.0;
    if (natural > box.width() && natural > 0) {
        // Example: natural 200 in a 150-wide box with minimumScale 0.5 gives 0.75. In a 50-wide
        // box, 0.25 is raised to 0.5, and elision handles the rest.
        scale = std::max(minimumScale, box.width() / natural);
    }
    QFont used = font;
    if (scale < 1.0) {
        // Example: pixel size 14 at scale 0.75 floors 10.5 to 10. The result is never below 1.
        used.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    }
    const bool withSymbol = !symbolName.isEmpty() && ThemeSymbols::has(symbolName);
    const qreal symbolSize = withSymbol ? symbolSizeFor(used) : 0;
    const qreal symbolPart = withSymbol ? symbolSize + (text.isEmpty() ? 0 : symbolSpacing) : 0;
    const QFontMetricsF metrics(used);
    const QString shown
        = metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, box.width() - symbolPart));
    const qreal total = symbolPart + metrics.horizontalAdvance(shown);
    qreal x = box.left();
    if (alignment & Qt::AlignHCenter) {
        x = box.center().x() - total / 2;
    } else if (alignment & Qt::AlignRight) {
        x = box.right() - total;
    }
    // The font and pen set below are undone by restore(), so the caller's painter is unchanged.
    painter.save();
    if (withSymbol) {
        ThemeSymbols::paint(painter, symbolName,
            QRectF(x, box.center().y() - symbolSize / 2, symbolSize, symbolSize), symbolSize,
            colour, static_cast<QFont::Weight>(used.weight()));
        x += symbolPart;
    }
    painter.setFont(used);
    painter.setPen(colour);
    painter.drawText(QRectF(x, box.top(), total - symbolPart + 1, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return scale;
}
