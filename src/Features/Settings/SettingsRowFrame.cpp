/*
 * Paints a row's background from its Look: a rounded rectangle filled with the palette background
 * at fillOpacity, then outlined in the line colour when strokeOpacity is above zero.
 */
#include "Features/Settings/SettingsRowFrame.h"

#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>

SettingsRowFrame::SettingsRowFrame(Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{ }

void SettingsRowFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    // The box is inset by half the stroke width so the pen, which is centred on the path, stays
    // inside the widget; a width of 0.7 insets 0.35 on each side. Without an outline there is no
    // inset.
    const qreal inset = m_look.strokeOpacity > 0 ? m_look.strokeWidth / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(box, m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(shape, ThemePalette::withOpacity(p.background, m_look.fillOpacity));
    if (m_look.strokeOpacity > 0) {
        painter.setPen(
            QPen(ThemePalette::withOpacity(p.line, m_look.strokeOpacity), m_look.strokeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}
