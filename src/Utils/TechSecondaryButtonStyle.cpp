/*
 * Paints the secondary button on top of TechButtonStyle, which gets this style's padding, radius
 * and a demibold 11-pixel font; one shared instance, parented to the application, serves every
 * button through apply(). Frame and label colours are read from the active palette at each paint,
 * so a theme change shows at the next repaint.
 */
#include "Utils/TechSecondaryButtonStyle.h"

#include "Utils/TechTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

TechSecondaryButtonStyle::TechSecondaryButtonStyle()
    : TechButtonStyle(horizontalPadding, cornerRadius, TechTheme::systemFont(11, QFont::DemiBold))
{ }

TechSecondaryButtonStyle* TechSecondaryButtonStyle::instance()
{
    static QPointer<TechSecondaryButtonStyle> shared;
    if (!shared) {
        shared = new TechSecondaryButtonStyle;
        shared->setParent(qApp);
    }
    return shared;
}

void TechSecondaryButtonStyle::apply(QAbstractButton* button, const QString& symbolName)
{
    instance()->applyTo(button, symbolName);
}

void TechSecondaryButtonStyle::paintFrame(
    QPainter& painter, const QPainterPath& shape, bool pressed) const
{
    const ThemePalette p = TechTheme::activePalette();
    // Pressing only lowers the fill from 88 % to 68 % opacity; the outline stays the same.
    painter.fillPath(shape, ThemePalette::withOpacity(p.elevated, pressed ? 0.68 : 0.88));
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.68), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

QColor TechSecondaryButtonStyle::labelColour(const QWidget* widget) const
{
    const ThemePalette p = TechTheme::activePalette();
    // With no widget, or with any other tone, the label takes the accent colour.
    const bool warning
        = widget && widget->property("techTone").toString() == QLatin1String("warning");
    return warning ? p.warning : p.accent;
}
