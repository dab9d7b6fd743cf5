/*
 * Paints the layered window background and computes the grid laid over it. TechBackground::paint
 * draws the base colour, the gradient, the frosted tint, the sheen and the grid one over another
 * inside a saved painter state, using the palette of the given theme. The widget calls it from its
 * paint event with its own theme; other code can call it directly for any rect. GridOverlay
 * supplies the grid either as separate lines for drawing or as a single path.
 */
#include "Utils/TechBackground.h"

#include "Utils/TechTheme.h"

#include <QLinearGradient>
#include <QPainter>

QList<QLineF> GridOverlay::lines(const QRectF& rect)
{
    QList<QLineF> result;
    // Counting steps instead of adding 28 repeatedly keeps the last line exact on wide windows.
    for (int i = 0;; ++i) {
        // For a rect from x 0 to 60, the verticals fall at 0, 28 and 56; 84 passes the right edge
        // and ends the loop.
        const qreal x = rect.left() + i * step;
        if (x > rect.right()) {
            break;
        }
        result << QLineF(x, rect.top(), x, rect.bottom());
    }
    for (int i = 0;; ++i) {
        const qreal y = rect.top() + i * step;
        if (y > rect.bottom()) {
            break;
        }
        result << QLineF(rect.left(), y, rect.right(), y);
    }
    return result;
}

QPainterPath GridOverlay::path(const QRectF& rect)
{
    QPainterPath path;
    const auto all = lines(rect);
    for (const QLineF& line : all) {
        // Each line starts its own subpath, so neighbouring lines are never joined.
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    return path;
}

TechBackground::TechBackground(AppVisualTheme theme, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
{
    // Qt does not treat this widget's paint as covering every pixel it owns, since its layers can
    // be translucent.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TechBackground::setTheme(AppVisualTheme theme)
{
    m_theme = theme;
    update();
}

void TechBackground::paint(
    QPainter& painter, const QRectF& rect, AppVisualTheme theme, qreal baseOpacity)
{
    const ThemePalette p = TechTheme::palette(theme);
    // The day theme gets a lighter frosted layer (0.22 against 0.34) and a much stronger sheen
    // (0.34 against 0.06).
    const bool day = theme == AppVisualTheme::glassDay;
    painter.save();

    // 1. base colour
    painter.fillRect(rect, ThemePalette::withOpacity(p.background, baseOpacity));

    // 2. diagonal gradient, top-left to bottom-right
    QLinearGradient diagonal(rect.topLeft(), rect.bottomRight());
    // baseOpacity scales the gradient as well, so an opaque gradient does not hide a translucent
    // base.
    diagonal.setColorAt(0.0, ThemePalette::withOpacity(p.backgroundTertiary, baseOpacity));
    diagonal.setColorAt(0.5, ThemePalette::withOpacity(p.background, baseOpacity));
    diagonal.setColorAt(1.0, ThemePalette::withOpacity(p.backgroundSecondary, baseOpacity));
    painter.fillRect(rect, diagonal);

    // 3. the frosted layer
    painter.fillRect(
        rect, ThemePalette::withOpacity(TechTheme::materialTint(theme), day ? 0.22 : 0.34));

    // 4. a sheen from the top fading to nothing
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0.0, ThemePalette::withOpacity(p.surface, day ? 0.34 : 0.06));
    sheen.setColorAt(1.0, Qt::transparent);
    painter.fillRect(rect, sheen);

    // 5. the grid
    QPen gridPen(ThemePalette::withOpacity(p.accent, p.gridOpacity), 0.8, Qt::SolidLine,
        Qt::FlatCap, Qt::MiterJoin);
    gridPen.setMiterLimit(10);
    painter.setPen(gridPen);
    painter.setBrush(Qt::NoBrush);
    // Taking the lines from GridOverlay::lines keeps this grid on the same positions as
    // GridOverlay::path for the same rect.
    painter.drawLines(GridOverlay::lines(rect));

    // The caller gets back its pen, brush and render hints as they were before the layers.
    painter.restore();
}

void TechBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The widget's whole rect is painted at the default base opacity of 1.
    paint(painter, rect(), m_theme);
}
