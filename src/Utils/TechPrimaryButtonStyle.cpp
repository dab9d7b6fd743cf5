/*
 * Paints the primary button on top of TechButtonStyle, which gets this style's padding, corner
 * radius and a bold 12-pixel font, while this class supplies only the frame and the white label.
 * One shared instance serves every button through apply().
 */
#include "Utils/TechPrimaryButtonStyle.h"

#include "Utils/TechTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

TechPrimaryButtonStyle::TechPrimaryButtonStyle()
    : TechButtonStyle(horizontalPadding, cornerRadius, TechTheme::systemFont(12, QFont::Bold))
{ }

TechPrimaryButtonStyle* TechPrimaryButtonStyle::instance()
{
    // The QPointer empties once the application destroys the instance, so a later call builds a
    // fresh one instead of returning a dangling pointer.
    static QPointer<TechPrimaryButtonStyle> shared;
    if (!shared) {
        shared = new TechPrimaryButtonStyle;
        shared->setParent(qApp);
    }
    return shared;
}

void TechPrimaryButtonStyle::apply(QAbstractButton* button, const QString& symbolName)
{
    instance()->applyTo(button, symbolName);
}

void TechPrimaryButtonStyle::paintFrame(
    QPainter& painter, const QPainterPath& shape, bool pressed) const
{
    // Pressed, the shadow is half as dark, tighter and nearer, so the button reads as pushed in.
    if (pressed) {
        TechTheme::paintSoftShadow(painter, shape, QColor(0, 0, 0, 13), 2, QPointF(0, 1));
    } else {
        TechTheme::paintSoftShadow(painter, shape, QColor(0, 0, 0, 26), 4, QPointF(0, 2));
    }
    painter.fillPath(shape, fill());
}

QColor TechPrimaryButtonStyle::labelColour(const QWidget*) const
{
    return Qt::white;
}
