#include "Utils/TechPrimaryButtonStyle.h"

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
    return TechTheme::systemFont(12, QFont::Bold);
}

} // namespace

TechPrimaryButtonStyle::TechPrimaryButtonStyle()
    : QProxyStyle()
{ }

TechPrimaryButtonStyle* TechPrimaryButtonStyle::instance()
{
    static QPointer<TechPrimaryButtonStyle> shared;
    if (!shared) {
        shared = new TechPrimaryButtonStyle;
        shared->setParent(qApp);
    }
    return shared;
}

void TechPrimaryButtonStyle::apply(QAbstractButton* button, const QString& symbolName)
{
    button->setStyle(instance());
    button->setFont(labelFont());
    button->setProperty("techSymbol", symbolName);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover, true);
    button->updateGeometry();
}

void TechPrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool enabled = option->state & State_Enabled;
    QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!enabled) {
        painter->setOpacity(0.5);
    }
    if (pressed && enabled) {
        const QPointF centre = frame.center();
        painter->translate(centre);
        painter->scale(0.96, 0.96);
        painter->translate(-centre);
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    if (pressed && enabled) {
        TechTheme::paintSoftShadow(*painter, shape, QColor(0, 0, 0, 13), 2, QPointF(0, 1));
    } else {
        TechTheme::paintSoftShadow(*painter, shape, QColor(0, 0, 0, 26), 4, QPointF(0, 2));
    }
    painter->fillPath(shape, fill());

    const QString symbol = widget ? widget->property("techSymbol").toString() : QString();
    const QRectF labelBox = frame.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    TechTheme::paintFittedLabel(
        *painter, labelBox, buttonOption->text, symbol, labelFont(), Qt::white, 0.78);
    painter->restore();
}

QSize TechPrimaryButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !buttonOption) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    const QString symbol = widget ? widget->property("techSymbol").toString() : QString();
    const qreal width = TechTheme::labelWidth(buttonOption->text, symbol, labelFont());
    return QSize(static_cast<int>(std::ceil(width)) + 2 * horizontalPadding + 2, height);
}
