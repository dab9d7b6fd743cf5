/*
 * Paints a fixed 32-pixel rounded badge with a symbol, placed at its parent's bottom-right corner
 * above its siblings, while mouse events fall through to the widget beneath.
 */
#include "Features/Drawer/Preview/PreviewBadge.h"

#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>

PreviewBadge::PreviewBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewBadge"));
    setFixedSize(size, size);
    setToolTip(QStringLiteral("Preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewBadge::placeInCorner(int margin)
{
    // Example: in a 200×150 parent with margin 8 the badge moves to (160, 110). With no parent it
    // stays where it is and is only raised.
    if (parentWidget())
        move(parentWidget()->width() - size - margin, parentWidget()->height() - size - margin);
    raise();
}

void PreviewBadge::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline inside the widget instead of half clipped at
    // its edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, TechTheme::materialTint(TechTheme::activeTheme()));
    // The surface colour at 60% opacity is laid over the theme's material tint, so the tint shows
    // through it.
    painter.fillPath(shape, ThemePalette::withOpacity(p.surface, 0.6));
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.4), 1));
    painter.drawPath(shape);
    TechTheme::paintSymbol(painter, QStringLiteral("arrow.up.left.and.arrow.down.right"), box, 12,
        ThemePalette::withOpacity(p.text, 0.85), QFont::DemiBold);
}
