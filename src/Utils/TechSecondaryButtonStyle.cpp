#include "Utils/TechSecondaryButtonStyle.h"

#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>

namespace {

QFont labelFont()
{
    return TechTheme::systemFont(11, QFont::DemiBold);
}

} // namespace

TechSecondaryButtonStyle::TechSecondaryButtonStyle()
    : QProxyStyle()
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
    button->setStyle(instance());
    button->setFont(labelFont());
    button->setProperty("techSymbol", symbolName);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->updateGeometry();
}

void TechSecondaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const ThemePalette p = TechTheme::activePalette();
    const bool enabled = option->state & State_Enabled;
    const bool pressed = enabled && (option->state & (State_Sunken | State_On));
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!enabled) {
        painter->setOpacity(0.5);
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter->fillPath(shape, ThemePalette::withOpacity(p.elevated, pressed ? 0.68 : 0.88));
    painter->setPen(QPen(ThemePalette::withOpacity(p.line, 0.68), 0.8));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);

    const QString symbol = widget ? widget->property("techSymbol").toString() : QString();
    const QRectF labelBox = frame.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    TechTheme::paintFittedLabel(
        *painter, labelBox, buttonOption->text, symbol, labelFont(), p.accent, 0.78);
    painter->restore();
}

QSize TechSecondaryButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !buttonOption) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    const QString symbol = widget ? widget->property("techSymbol").toString() : QString();
    const qreal width = TechTheme::labelWidth(buttonOption->text, symbol, labelFont());
    return QSize(static_cast<int>(std::ceil(width)) + 2 * horizontalPadding + 1, height);
}
