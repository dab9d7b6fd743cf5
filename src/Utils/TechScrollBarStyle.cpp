/*
 * Draws scroll bars itself and passes every other complex control, and any option that is not a
 * slider option, to the base style untouched. The groove is a flat fill of the line colour at 35 %
 * opacity. Any arrow buttons of the base style are drawn over it, and the handle is a capsule in
 * the muted colour on top.
 */
#include "Utils/TechScrollBarStyle.h"

#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

TechScrollBarStyle::TechScrollBarStyle(QStyle* base)
    : QProxyStyle(base)
{ }

void TechScrollBarStyle::drawComplexControl(ComplexControl control,
    const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const ThemePalette p = TechTheme::activePalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillRect(option->rect, ThemePalette::withOpacity(p.line, 0.35));

    // The base style's arrow buttons, if it has any, over the groove.
    QStyleOptionSlider arrows = *bar;
    // Only the arrow sub-controls go to the base style, so its own groove and handle never cover
    // the themed ones.
    arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    if (arrows.subControls) {
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
    }

    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    // No handle while disabled or when the range is empty (maximum equal to minimum), since there
    // is nothing to scroll.
    if (handle.isValid() && (bar->state & State_Enabled) && bar->maximum > bar->minimum) {
        // An active handle is drawn at 95 % opacity instead of 75 %.
        const bool strong = bar->activeSubControls & SC_ScrollBarSlider;
        const bool vertical = bar->orientation == Qt::Vertical;
        // Inset 2 across and 1 along the bar: a vertical handle 10 wide and 40 tall becomes a
        // capsule 6 by 38 with radius 3.
        const QRectF capsule = QRectF(handle).adjusted(
            vertical ? 2 : 1, vertical ? 1 : 2, vertical ? -2 : -1, vertical ? -1 : -2);
        const qreal radius = std::min(capsule.width(), capsule.height()) / 2;
        QPainterPath path;
        path.addRoundedRect(capsule, radius, radius);
        painter->fillPath(path, ThemePalette::withOpacity(p.muted, strong ? 0.95 : 0.75));
    }
    painter->restore();
}
