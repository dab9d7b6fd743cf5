/*
 * Implements the card widget and the two static painters it shares with other code. The
 * constructor creates a TechCardShadow for the card and keeps a guarded pointer to it. setSelected
 * and setCornerRadius forward to that shadow so that card and shadow stay in step, then repaint.
 * paint draws the fill and the outline; paintShadow is called by TechCardShadow's paint event.
 */
#include "Utils/TechCard.h"

#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>

TechCard::TechCard(bool selected, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_selected(selected)
    , m_cornerRadius(cornerRadius)
    , m_shadow(TechCardShadow::cast(this, selected, cornerRadius))
{ }

void TechCard::setSelected(bool selected)
{
    m_selected = selected;
    // The guarded pointer is null once the shadow widget is gone, and then only the card is
    // updated.
    if (m_shadow) {
        m_shadow->setSelected(selected);
    }
    update();
}

void TechCard::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    if (m_shadow) {
        m_shadow->setCornerRadius(radius);
    }
    update();
}

void TechCard::paintShadow(QPainter& painter, const QRectF& rect, bool selected, qreal cornerRadius)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    if (selected) {
        // A selected card gets a darker, wider and lower shadow (alpha 46, radius 18, 8 down,
        // against 26, 10 and 5); TechCardShadow::reach sizes the shadow widget from these same
        // radii and offsets.
        TechTheme::paintSoftShadow(painter, shape, QColor(0, 0, 0, 46), 18, QPointF(0, 8));
    } else {
        TechTheme::paintSoftShadow(painter, shape, QColor(0, 0, 0, 26), 10, QPointF(0, 5));
    }
}

void TechCard::paint(QPainter& painter, const QRectF& rect, bool selected, qreal cornerRadius)
{
    const AppVisualTheme theme = TechTheme::activeTheme();
    const ThemePalette p = TechTheme::palette(theme);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // The frosted tint goes down first, and the surface or elevated colour, at its palette
    // opacity, is laid over it.
    painter.fillPath(shape, TechTheme::materialTint(theme));
    painter.fillPath(shape,
        selected ? ThemePalette::withOpacity(p.elevated, p.elevatedOpacity)
                 : ThemePalette::withOpacity(p.surface, p.surfaceOpacity));
    // Half a stroke inside the shape keeps the outline crisp on the rect's edge.
    const qreal width = selected ? 1.2 : 0.8;
    QPainterPath outline;
    const qreal inset = width / 2;
    // Selected: width 1.2, inset 0.6, so a corner radius of 10 becomes 9.4; the max keeps a radius
    // smaller than the inset from going negative.
    outline.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset),
        std::max<qreal>(0, cornerRadius - inset), std::max<qreal>(0, cornerRadius - inset));
    painter.setPen(QPen(selected ? p.lineBright : ThemePalette::withOpacity(p.line, 0.75), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void TechCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole widget rect is the card; the shadow outside it is left to the TechCardShadow
    // widget.
    paint(painter, QRectF(rect()), m_selected, m_cornerRadius);
}
