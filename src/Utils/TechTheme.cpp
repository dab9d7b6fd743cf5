#include "Utils/TechTheme.h"

#include "Utils/TechScrollBarStyle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>
#include <functional>
#include <unordered_map>

namespace {

// Fonts from Debian packages (fonts-inter, fonts-dejavu-core, fonts-noto-color-emoji) that the
// setup installs, so every window has the same faces and widths on any desktop; the later names
// in each list catch a machine that lacks the first.
// DejaVu carries monochrome emoji, so the colour emoji font comes before it: a character is
// taken from the first family in the list that has it.
const QString emojiFamily = QStringLiteral("Noto Color Emoji");
const QStringList systemFamilies { QStringLiteral("Inter"), emojiFamily,
    QStringLiteral("DejaVu Sans") };
const QStringList condensedFamilies { QStringLiteral("DejaVu Sans Condensed"),
    QStringLiteral("Inter"), emojiFamily };
const QStringList monoFamilies { QStringLiteral("DejaVu Sans Mono"), emojiFamily,
    QStringLiteral("Monospace") };

QFont makeFont(const QStringList& families, int pixelSize, QFont::Weight weight)
{
    // Rows and labels ask for their fonts at every paint; a font is made once.
    static QHash<QString, QFont> made;
    const QString key = families.first() + QLatin1Char('/') + QString::number(pixelSize)
        + QLatin1Char('/') + QString::number(weight);
    const auto found = made.constFind(key);
    if (found != made.constEnd()) {
        return *found;
    }
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    made.insert(key, font);
    return font;
}

TechTheme::ThemeSource& themeSource()
{
    static TechTheme::ThemeSource source;
    return source;
}

qreal strokeFor(qreal size, QFont::Weight weight)
{
    // Glyph strokes thicken with the weight, as a symbol font's would.
    qreal factor = 0.085;
    if (weight >= QFont::Bold) {
        factor = 0.12;
    } else if (weight >= QFont::DemiBold) {
        factor = 0.105;
    } else if (weight >= QFont::Medium) {
        factor = 0.095;
    }
    return std::max(1.0, size * factor);
}

// Each symbol is drawn in a square of side s whose top-left corner is the origin.
using SymbolPainter = std::function<void(QPainter&, qreal s, qreal w, const QColor&)>;

QPen strokePen(const QColor& c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void checkStroke(QPainter& p, qreal s, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a * s);
    path.lineTo(b * s);
    path.lineTo(c * s);
    p.drawPath(path);
}

QPainterPath shieldPath(qreal s)
{
    QPainterPath path;
    path.moveTo(0.5 * s, 0.06 * s);
    path.cubicTo(0.66 * s, 0.16 * s, 0.78 * s, 0.18 * s, 0.88 * s, 0.18 * s);
    path.cubicTo(0.88 * s, 0.62 * s, 0.74 * s, 0.82 * s, 0.5 * s, 0.95 * s);
    path.cubicTo(0.26 * s, 0.82 * s, 0.12 * s, 0.62 * s, 0.12 * s, 0.18 * s);
    path.cubicTo(0.22 * s, 0.18 * s, 0.34 * s, 0.16 * s, 0.5 * s, 0.06 * s);
    path.closeSubpath();
    return path;
}

// A box seen from above a corner: the outline in one pen, the edges meeting at the near corner
// in another (solid for a closed box, dashed for a see-through one).
void isometricBox(QPainter& p, qreal s, const QPen& outline, const QPen& inner)
{
    p.setPen(outline);
    p.drawPolygon(QPolygonF({ { 0.5 * s, 0.08 * s }, { 0.9 * s, 0.28 * s }, { 0.9 * s, 0.72 * s },
        { 0.5 * s, 0.92 * s }, { 0.1 * s, 0.72 * s }, { 0.1 * s, 0.28 * s } }));
    p.setPen(inner);
    p.drawPolyline(
        QPolygonF({ { 0.1 * s, 0.28 * s }, { 0.5 * s, 0.48 * s }, { 0.9 * s, 0.28 * s } }));
    p.drawLine(QPointF(0.5 * s, 0.48 * s), QPointF(0.5 * s, 0.92 * s));
    p.setPen(outline);
}

// A chevron from its two ends' height to its tip's, as fractions of the symbol.
void chevron(QPainter& p, qreal s, qreal w, const QColor& c, qreal ends, qreal tip)
{
    p.setPen(strokePen(c, w));
    p.drawPolyline(
        QPolygonF({ { 0.2 * s, ends * s }, { 0.5 * s, tip * s }, { 0.8 * s, ends * s } }));
}

const std::unordered_map<std::string, SymbolPainter>& symbols()
{
    static const std::unordered_map<std::string, SymbolPainter> table {
        { "text.alignleft",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                const qreal lengths[] = { 0.82, 0.56, 0.82, 0.56 };
                for (int i = 0; i < 4; ++i) {
                    const qreal y = (0.2 + i * 0.2) * s;
                    p.drawLine(QPointF(0.1 * s, y), QPointF((0.1 + lengths[i]) * s, y));
                }
            } },
        { "text.viewfinder",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                const qreal a = 0.08 * s, b = 0.92 * s, k = 0.24 * s;
                p.drawPolyline(QPolygonF({ { a, a + k }, { a, a }, { a + k, a } }));
                p.drawPolyline(QPolygonF({ { b - k, a }, { b, a }, { b, a + k } }));
                p.drawPolyline(QPolygonF({ { a, b - k }, { a, b }, { a + k, b } }));
                p.drawPolyline(QPolygonF({ { b - k, b }, { b, b }, { b, b - k } }));
                for (int i = 0; i < 3; ++i) {
                    const qreal y = (0.34 + i * 0.16) * s;
                    p.drawLine(QPointF(0.3 * s, y), QPointF((i == 2 ? 0.56 : 0.7) * s, y));
                }
            } },
        { "doc.text",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                QPainterPath page;
                page.moveTo(0.2 * s, 0.06 * s);
                page.lineTo(0.6 * s, 0.06 * s);
                page.lineTo(0.82 * s, 0.28 * s);
                page.lineTo(0.82 * s, 0.94 * s);
                page.lineTo(0.2 * s, 0.94 * s);
                page.closeSubpath();
                p.drawPath(page);
                p.drawPolyline(QPolygonF(
                    { { 0.6 * s, 0.06 * s }, { 0.6 * s, 0.28 * s }, { 0.82 * s, 0.28 * s } }));
                for (int i = 0; i < 3; ++i) {
                    const qreal y = (0.48 + i * 0.15) * s;
                    p.drawLine(QPointF(0.34 * s, y), QPointF(0.68 * s, y));
                }
            } },
        { "play.rectangle",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRoundedRect(
                    QRectF(0.06 * s, 0.16 * s, 0.88 * s, 0.68 * s), 0.12 * s, 0.12 * s);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawPolygon(QPolygonF(
                    { { 0.4 * s, 0.34 * s }, { 0.66 * s, 0.5 * s }, { 0.4 * s, 0.66 * s } }));
            } },
        { "photo",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                const QRectF frame(0.06 * s, 0.16 * s, 0.88 * s, 0.68 * s);
                p.drawRoundedRect(frame, 0.1 * s, 0.1 * s);
                p.drawPolyline(QPolygonF({ { 0.14 * s, 0.74 * s }, { 0.38 * s, 0.48 * s },
                    { 0.56 * s, 0.64 * s }, { 0.68 * s, 0.54 * s }, { 0.86 * s, 0.74 * s } }));
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawEllipse(QPointF(0.68 * s, 0.34 * s), 0.07 * s, 0.07 * s);
            } },
        { "photo.artframe",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRect(QRectF(0.08 * s, 0.1 * s, 0.84 * s, 0.8 * s));
                p.drawRect(QRectF(0.24 * s, 0.26 * s, 0.52 * s, 0.48 * s));
                p.drawPolyline(QPolygonF({ { 0.28 * s, 0.7 * s }, { 0.42 * s, 0.52 * s },
                    { 0.54 * s, 0.62 * s }, { 0.72 * s, 0.46 * s } }));
            } },
        { "ellipsis",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                const qreal r = std::max(w * 0.62, 0.07 * s);
                for (int i = 0; i < 3; ++i) {
                    p.drawEllipse(QPointF((0.18 + i * 0.32) * s, 0.5 * s), r, r);
                }
            } },
        { "checkmark.shield",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawPath(shieldPath(s));
                checkStroke(p, s, { 0.33, 0.5 }, { 0.46, 0.63 }, { 0.68, 0.38 });
            } },
        { "gearshape",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                const QPointF centre(0.5 * s, 0.5 * s);
                QPainterPath gear;
                const int teeth = 8;
                const qreal outer = 0.46 * s, inner = 0.36 * s;
                for (int i = 0; i < teeth * 4; ++i) {
                    const qreal angle = (i / (teeth * 4.0)) * 2 * M_PI;
                    const bool high = (i % 4) == 1 || (i % 4) == 2;
                    const qreal r = high ? outer : inner;
                    const QPointF pt = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
                    if (i == 0) {
                        gear.moveTo(pt);
                    } else {
                        gear.lineTo(pt);
                    }
                }
                gear.closeSubpath();
                QPainterPath hole;
                hole.addEllipse(centre, 0.15 * s, 0.15 * s);
                p.setPen(strokePen(c, w * 0.6));
                p.setBrush(c);
                p.drawPath(gear.subtracted(hole));
            } },
        { "character.bubble",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                QPainterPath bubble;
                bubble.addRoundedRect(
                    QRectF(0.06 * s, 0.1 * s, 0.88 * s, 0.64 * s), 0.2 * s, 0.2 * s);
                QPainterPath tail;
                tail.moveTo(0.26 * s, 0.7 * s);
                tail.lineTo(0.22 * s, 0.92 * s);
                tail.lineTo(0.46 * s, 0.72 * s);
                p.drawPath(bubble.united(tail).simplified());
                // A small "A" inside the bubble.
                p.drawPolyline(QPolygonF(
                    { { 0.36 * s, 0.6 * s }, { 0.5 * s, 0.24 * s }, { 0.64 * s, 0.6 * s } }));
                p.drawLine(QPointF(0.41 * s, 0.48 * s), QPointF(0.59 * s, 0.48 * s));
            } },
        { "checkmark.circle",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.42 * s, 0.42 * s);
                checkStroke(p, s, { 0.31, 0.52 }, { 0.45, 0.65 }, { 0.69, 0.38 });
            } },
        { "exclamationmark.triangle",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                QPainterPath triangle;
                triangle.moveTo(0.5 * s, 0.08 * s);
                triangle.lineTo(0.94 * s, 0.88 * s);
                triangle.lineTo(0.06 * s, 0.88 * s);
                triangle.closeSubpath();
                QPen outline = strokePen(c, w);
                outline.setJoinStyle(Qt::RoundJoin);
                p.setPen(outline);
                p.drawPath(triangle);
                p.drawLine(QPointF(0.5 * s, 0.36 * s), QPointF(0.5 * s, 0.58 * s));
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawEllipse(QPointF(0.5 * s, 0.72 * s), 0.6 * w, 0.6 * w);
            } },
        { "checkmark",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w * 1.2));
                checkStroke(p, s, { 0.16, 0.54 }, { 0.4, 0.78 }, { 0.86, 0.24 });
            } },
        { "doc.on.doc",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRoundedRect(QRectF(0.3 * s, 0.06 * s, 0.56 * s, 0.66 * s), 0.1 * s, 0.1 * s);
                p.drawPolyline(QPolygonF({ { 0.18 * s, 0.26 * s }, { 0.14 * s, 0.26 * s },
                    { 0.14 * s, 0.94 * s }, { 0.62 * s, 0.94 * s }, { 0.62 * s, 0.86 * s } }));
            } },
        { "magnifyingglass",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawEllipse(QPointF(0.42 * s, 0.42 * s), 0.3 * s, 0.3 * s);
                p.drawLine(QPointF(0.64 * s, 0.64 * s), QPointF(0.9 * s, 0.9 * s));
            } },
        { "xmark.circle.fill",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                QPainterPath disc;
                disc.addEllipse(QPointF(0.5 * s, 0.5 * s), 0.46 * s, 0.46 * s);
                QPainterPath cross;
                cross.moveTo(0.34 * s, 0.34 * s);
                cross.lineTo(0.66 * s, 0.66 * s);
                cross.moveTo(0.66 * s, 0.34 * s);
                cross.lineTo(0.34 * s, 0.66 * s);
                QPainterPathStroker stroker;
                stroker.setWidth(w);
                stroker.setCapStyle(Qt::RoundCap);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawPath(disc.subtracted(stroker.createStroke(cross)));
            } },
        { "trash",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawLine(QPointF(0.12 * s, 0.22 * s), QPointF(0.88 * s, 0.22 * s));
                p.drawPolyline(QPolygonF({ { 0.38 * s, 0.22 * s }, { 0.38 * s, 0.08 * s },
                    { 0.62 * s, 0.08 * s }, { 0.62 * s, 0.22 * s } }));
                p.drawPolyline(QPolygonF({ { 0.2 * s, 0.22 * s }, { 0.26 * s, 0.92 * s },
                    { 0.74 * s, 0.92 * s }, { 0.8 * s, 0.22 * s } }));
                p.drawLine(QPointF(0.42 * s, 0.4 * s), QPointF(0.42 * s, 0.76 * s));
                p.drawLine(QPointF(0.58 * s, 0.4 * s), QPointF(0.58 * s, 0.76 * s));
            } },
        { "sun.max",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.2 * s, 0.2 * s);
                for (int i = 0; i < 8; ++i) {
                    const qreal a = i * M_PI / 4;
                    const QPointF dir(std::cos(a), std::sin(a));
                    p.drawLine(QPointF(0.5 * s, 0.5 * s) + dir * 0.32 * s,
                        QPointF(0.5 * s, 0.5 * s) + dir * 0.45 * s);
                }
            } },
        { "moon",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                QPainterPath full;
                full.addEllipse(QPointF(0.5 * s, 0.5 * s), 0.4 * s, 0.4 * s);
                QPainterPath bite;
                bite.addEllipse(QPointF(0.72 * s, 0.32 * s), 0.32 * s, 0.32 * s);
                p.setPen(strokePen(c, w));
                p.setBrush(Qt::NoBrush);
                p.drawPath(full.subtracted(bite));
            } },
        { "rectangle.dashed",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                QPen pen = strokePen(c, w);
                pen.setDashPattern({ 2.0, 2.0 });
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.drawRoundedRect(
                    QRectF(0.06 * s, 0.18 * s, 0.88 * s, 0.64 * s), 0.08 * s, 0.08 * s);
            } },
        { "eye.slash",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                QPainterPath eye;
                eye.moveTo(0.06 * s, 0.5 * s);
                eye.quadTo(0.5 * s, 0.02 * s, 0.94 * s, 0.5 * s);
                eye.quadTo(0.5 * s, 0.98 * s, 0.06 * s, 0.5 * s);
                p.drawPath(eye);
                p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.13 * s, 0.13 * s);
                p.drawLine(QPointF(0.14 * s, 0.1 * s), QPointF(0.86 * s, 0.9 * s));
            } },
        { "arrowshape.turn.up.right",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                QPainterPath path;
                path.moveTo(0.12 * s, 0.86 * s);
                path.cubicTo(0.12 * s, 0.56 * s, 0.3 * s, 0.44 * s, 0.6 * s, 0.44 * s);
                p.drawPath(path);
                p.drawPolyline(QPolygonF(
                    { { 0.6 * s, 0.2 * s }, { 0.88 * s, 0.44 * s }, { 0.6 * s, 0.68 * s } }));
            } },
        { "arrow.up.left.and.arrow.down.right",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawLine(QPointF(0.14 * s, 0.14 * s), QPointF(0.86 * s, 0.86 * s));
                p.drawPolyline(QPolygonF(
                    { { 0.14 * s, 0.44 * s }, { 0.14 * s, 0.14 * s }, { 0.44 * s, 0.14 * s } }));
                p.drawPolyline(QPolygonF(
                    { { 0.56 * s, 0.86 * s }, { 0.86 * s, 0.86 * s }, { 0.86 * s, 0.56 * s } }));
            } },
        { "chevron.up",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                chevron(p, s, w, c, 0.66, 0.34);
            } },
        { "chevron.down",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                chevron(p, s, w, c, 0.34, 0.66);
            } },
        { "power",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawArc(QRectF(0.14 * s, 0.16 * s, 0.72 * s, 0.72 * s), 125 * 16, 290 * 16);
                p.drawLine(QPointF(0.5 * s, 0.08 * s), QPointF(0.5 * s, 0.46 * s));
            } },
        { "sidebar.leading",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRoundedRect(QRectF(0.08 * s, 0.18 * s, 0.84 * s, 0.64 * s), 0.1 * s, 0.1 * s);
                p.drawLine(QPointF(0.36 * s, 0.18 * s), QPointF(0.36 * s, 0.82 * s));
                p.drawLine(QPointF(0.16 * s, 0.32 * s), QPointF(0.28 * s, 0.32 * s));
                p.drawLine(QPointF(0.16 * s, 0.44 * s), QPointF(0.28 * s, 0.44 * s));
            } },
        { "doc.on.clipboard",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRoundedRect(QRectF(0.16 * s, 0.14 * s, 0.68 * s, 0.8 * s), 0.1 * s, 0.1 * s);
                p.drawRoundedRect(
                    QRectF(0.34 * s, 0.06 * s, 0.32 * s, 0.16 * s), 0.05 * s, 0.05 * s);
                p.drawLine(QPointF(0.32 * s, 0.44 * s), QPointF(0.68 * s, 0.44 * s));
                p.drawLine(QPointF(0.32 * s, 0.6 * s), QPointF(0.68 * s, 0.6 * s));
                p.drawLine(QPointF(0.32 * s, 0.76 * s), QPointF(0.54 * s, 0.76 * s));
            } },
        { "puzzlepiece.extension",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                QPainterPath piece;
                piece.moveTo(0.12 * s, 0.3 * s);
                piece.lineTo(0.38 * s, 0.3 * s);
                piece.arcTo(QRectF(0.38 * s, 0.12 * s, 0.22 * s, 0.22 * s), 200, -220);
                piece.lineTo(0.82 * s, 0.3 * s);
                piece.lineTo(0.82 * s, 0.5 * s);
                piece.arcTo(QRectF(0.72 * s, 0.5 * s, 0.2 * s, 0.2 * s), 110, -220);
                piece.lineTo(0.82 * s, 0.88 * s);
                piece.lineTo(0.12 * s, 0.88 * s);
                piece.closeSubpath();
                p.drawPath(piece);
            } },
        { "shippingbox",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                isometricBox(p, s, strokePen(c, w), strokePen(c, w));
                p.drawLine(QPointF(0.3 * s, 0.18 * s), QPointF(0.7 * s, 0.38 * s));
            } },
        { "cube.transparent",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                QPen dashed = strokePen(c, w * 0.8);
                dashed.setDashPattern({ 1.5, 1.8 });
                isometricBox(p, s, strokePen(c, w), dashed);
            } },
        { "text.book.closed",
            [](QPainter& p, qreal s, qreal w, const QColor& c) {
                p.setPen(strokePen(c, w));
                p.drawRoundedRect(
                    QRectF(0.18 * s, 0.08 * s, 0.64 * s, 0.84 * s), 0.08 * s, 0.08 * s);
                p.drawLine(QPointF(0.3 * s, 0.08 * s), QPointF(0.3 * s, 0.92 * s));
                p.drawLine(QPointF(0.42 * s, 0.32 * s), QPointF(0.7 * s, 0.32 * s));
                p.drawLine(QPointF(0.42 * s, 0.46 * s), QPointF(0.64 * s, 0.46 * s));
            } },
    };
    return table;
}

} // namespace

const QFont& TechTheme::displayFont()
{
    static const QFont font = makeFont(condensedFamilies, 18, QFont::Bold);
    return font;
}

const QFont& TechTheme::labelFont()
{
    static const QFont font = makeFont(systemFamilies, 12, QFont::DemiBold);
    return font;
}

const QFont& TechTheme::monoFont()
{
    // The caption text style is 10 pixels.
    static const QFont font = makeFont(monoFamilies, 10, QFont::Medium);
    return font;
}

QFont TechTheme::systemFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(systemFamilies, pixelSize, weight);
}

QFont TechTheme::monospacedFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(monoFamilies, pixelSize, weight);
}

QFont TechTheme::roundedFont(int pixelSize, QFont::Weight weight)
{
    return makeFont(systemFamilies, pixelSize, weight);
}

AppVisualTheme TechTheme::activeTheme()
{
    const TechTheme::ThemeSource& source = themeSource();
    return source ? source() : AppVisualTheme::glassNight;
}

ThemePalette TechTheme::palette(AppVisualTheme theme)
{
    return theme == AppVisualTheme::glassDay ? ThemePalette::day() : ThemePalette::night();
}

void TechTheme::setThemeSource(ThemeSource source)
{
    themeSource() = std::move(source);
}

QPalette TechTheme::widgetPalette(AppVisualTheme theme)
{
    const ThemePalette p = palette(theme);
    QPalette q;
    const QColor base = theme == AppVisualTheme::glassDay ? p.surface : p.backgroundSecondary;
    for (const auto group : { QPalette::Active, QPalette::Inactive }) {
        q.setColor(group, QPalette::Window, p.background);
        q.setColor(group, QPalette::WindowText, p.text);
        q.setColor(group, QPalette::Base, base);
        q.setColor(group, QPalette::AlternateBase, p.elevated);
        q.setColor(group, QPalette::Text, p.text);
        q.setColor(group, QPalette::PlaceholderText, p.muted);
        q.setColor(group, QPalette::Button, p.elevated);
        q.setColor(group, QPalette::ButtonText, p.text);
        q.setColor(group, QPalette::BrightText, p.onAccent);
        q.setColor(group, QPalette::Highlight, p.success);
        q.setColor(group, QPalette::HighlightedText, p.onAccent);
        q.setColor(group, QPalette::ToolTipBase, p.elevated);
        q.setColor(group, QPalette::ToolTipText, p.text);
        q.setColor(group, QPalette::Link, p.accent);
        q.setColor(group, QPalette::LinkVisited, p.accentSecondary);
        q.setColor(group, QPalette::Light, p.elevated.lighter(115));
        q.setColor(group, QPalette::Midlight, p.elevated);
        q.setColor(group, QPalette::Mid, p.line);
        q.setColor(group, QPalette::Dark, p.line.darker(130));
        q.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    const QColor dimText = ThemePalette::withOpacity(p.muted, 0.7);
    q.setColor(QPalette::Disabled, QPalette::Window, p.background);
    q.setColor(QPalette::Disabled, QPalette::Base, base);
    q.setColor(QPalette::Disabled, QPalette::Button, p.elevated);
    q.setColor(QPalette::Disabled, QPalette::WindowText, dimText);
    q.setColor(QPalette::Disabled, QPalette::Text, dimText);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, dimText);
    q.setColor(QPalette::Disabled, QPalette::Highlight, p.line);
    q.setColor(QPalette::Disabled, QPalette::HighlightedText, p.text);
    return q;
}

void TechTheme::applyToApplication()
{
    if (!qApp) {
        return;
    }
    // Fusion draws every standard control from the palette alone, so the palette is the whole
    // theme for them; desktop styles would mix in colours of their own.
    if (!qobject_cast<TechScrollBarStyle*>(QApplication::style())) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(new TechScrollBarStyle(fusion));
        }
    }
    QApplication::setFont(systemFont(13));
    const QPalette wanted = widgetPalette(activeTheme());
    if (QApplication::palette() == wanted) {
        return;
    }
    QApplication::setPalette(wanted);
    // Every widget of every window, open or hidden, takes the new palette now. Those with a
    // style sheet need more: the style sheet resolved their whole palette once, when they were
    // polished, and holds it as their own, which a new application palette no longer reaches
    // (their text, caret and selection would keep the old theme's colours). They are polished
    // again under the new palette. The rest look the theme up as they paint, so a repaint is
    // all they need.
    const auto widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->testAttribute(Qt::WA_StyleSheet)) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        widget->update();
    }
}

QColor TechTheme::materialTint(AppVisualTheme theme)
{
    // A frosted layer: lighter than the surface in the day theme, a smoky grey at night.
    return theme == AppVisualTheme::glassDay ? QColor(255, 255, 255, 150) : QColor(58, 61, 57, 150);
}

void TechTheme::paintSymbol(QPainter& painter, const QString& name, const QRectF& box,
    qreal pixelSize, const QColor& colour, QFont::Weight weight)
{
    const auto& table = symbols();
    const auto found = table.find(name.toStdString());
    if (found == table.end() || pixelSize <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(box.center() - QPointF(pixelSize / 2, pixelSize / 2));
    painter.setBrush(Qt::NoBrush);
    found->second(painter, pixelSize, strokeFor(pixelSize, weight), colour);
    painter.restore();
}

bool TechTheme::hasSymbol(const QString& name)
{
    return symbols().count(name.toStdString()) > 0;
}

QIcon TechTheme::symbolIcon(
    const QString& name, int pixelSize, const QColor& colour, QFont::Weight weight)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, name, QRectF(0, 0, pixelSize, pixelSize), pixelSize, colour, weight);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void TechTheme::paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour,
    qreal radius, const QPointF& offset)
{
    if (colour.alpha() == 0) {
        return;
    }
    // Concentric copies of the shape, each a little larger and all faint, add up to a fall-off
    // close to a blur without an offscreen buffer per paint.
    const int steps = std::clamp(static_cast<int>(std::ceil(radius / 2.0)), 2, 10);
    QColor layer = colour;
    layer.setAlphaF(static_cast<float>(colour.alphaF() / steps));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    painter.translate(offset);
    const QRectF bounds = shape.boundingRect();
    for (int i = 0; i < steps; ++i) {
        const qreal grow = radius * (static_cast<qreal>(i + 1) / steps) * 0.6;
        if (bounds.width() <= 0 || bounds.height() <= 0) {
            break;
        }
        QTransform t;
        t.translate(bounds.center().x(), bounds.center().y());
        t.scale((bounds.width() + 2 * grow) / bounds.width(),
            (bounds.height() + 2 * grow) / bounds.height());
        t.translate(-bounds.center().x(), -bounds.center().y());
        painter.drawPath(t.map(shape));
    }
    painter.restore();
}

namespace {

constexpr qreal symbolSpacing = 5;

qreal symbolSizeFor(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : 12;
}

// The damped spring x(t) = 1 - e^(-zeta w t) (cos(wd t) + zeta w / wd sin(wd t)), stretched so
// that the curve's duration covers the time it takes to settle.
qreal springProgress(qreal progress)
{
    constexpr qreal response = 0.18;
    constexpr qreal damping = 0.85;
    constexpr qreal omega = 2 * M_PI / response;
    const qreal omegaD = omega * std::sqrt(1 - damping * damping);
    const qreal t = progress * (TechTheme::springDurationMs / 1000.0);
    if (progress >= 1) {
        return 1;
    }
    return 1
        - std::exp(-damping * omega * t)
        * (std::cos(omegaD * t) + (damping * omega / omegaD) * std::sin(omegaD * t));
}

} // namespace

qreal TechTheme::labelWidth(const QString& text, const QString& symbolName, const QFont& font)
{
    const QFontMetricsF metrics(font);
    qreal width = metrics.horizontalAdvance(text);
    if (!symbolName.isEmpty() && hasSymbol(symbolName)) {
        width += symbolSizeFor(font) + (text.isEmpty() ? 0 : symbolSpacing);
    }
    return width;
}

qreal TechTheme::paintFittedLabel(QPainter& painter, const QRectF& box, const QString& text,
    const QString& symbolName, const QFont& font, const QColor& colour, qreal minimumScale,
    Qt::Alignment alignment)
{
    const qreal natural = labelWidth(text, symbolName, font);
    qreal scale = 1.0;
    if (natural > box.width() && natural > 0) {
        scale = std::max(minimumScale, box.width() / natural);
    }
    QFont used = font;
    if (scale < 1.0) {
        used.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    }
    const bool withSymbol = !symbolName.isEmpty() && hasSymbol(symbolName);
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
    painter.save();
    if (withSymbol) {
        paintSymbol(painter, symbolName,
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

QEasingCurve TechTheme::springEasing()
{
    QEasingCurve curve;
    curve.setCustomType(springProgress);
    return curve;
}

void TechTheme::paintRaisedSurface(
    QPainter& painter, const QPainterPath& shape, const QColor& fill, const QColor& line)
{
    paintSoftShadow(painter, shape, ThemePalette::withOpacity(line, 0.5), 4, QPointF(0, 2));
    painter.fillPath(shape, fill);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
