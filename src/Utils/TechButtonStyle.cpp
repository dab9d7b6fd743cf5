/*
 * Implements the shared push-button style as a proxy over a fresh instance of the application's
 * style kind. It draws and sizes push buttons itself and passes every other control and size to
 * that base. applyTo prepares a button and stores its symbol name as a widget property.
 * drawControl and sizeFromContents read that property back and use the same padding and font, so
 * the label painted fits the width reported. Subclasses supply the frame, the label colour and the
 * pressed scale.
 */
#include "Utils/TechButtonStyle.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <cmath>

namespace {

// A fresh instance of the kind of style the application runs (the proxy owns its base, so it
// cannot share the application's own instance).
QStyle* applicationStyleKind()
{
    // With no application style, or a style without a name, nothing is created here and the
    // fallback below applies.
    const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    QStyle* style = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    // Fusion is used when the name is empty or the factory makes no style for it.
    return style ? style : QStyleFactory::create(QStringLiteral("Fusion"));
}

QString symbolOf(const QWidget* widget)
{
    // No widget, or a widget without the property, gives an empty symbol name.
    return widget ? widget->property("techSymbol").toString() : QString();
}

} // namespace

TechButtonStyle::TechButtonStyle(int horizontalPadding, qreal cornerRadius, QFont labelFont)
    : QProxyStyle(applicationStyleKind())
    , m_horizontalPadding(horizontalPadding)
    , m_cornerRadius(cornerRadius)
    , m_labelFont(std::move(labelFont))
{ }

void TechButtonStyle::applyTo(QAbstractButton* button, const QString& symbolName)
{
    // From here on this proxy's drawControl and sizeFromContents draw and size the button.
    button->setStyle(this);
    button->setFont(m_labelFont);
    // Keeping the symbol on the button as a property lets one style instance serve buttons with
    // different symbols.
    button->setProperty("techSymbol", symbolName);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_Hover, true);
    KeyboardFocusRing::track(button);
    // The layout asks sizeFromContents again, now that the font and the symbol have changed.
    button->updateGeometry();
}

void TechButtonStyle::drawControl(ControlElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    // Any other element, or an option that is not a button option, goes to the base style
    // unchanged.
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    // A checked button (State_On) draws as pressed too; a disabled one never does.
    const bool pressed = enabled && (option->state & (State_Sunken | State_On));
    // The half-pixel inset puts a one-pixel outline on pixel centres.
    const QRectF frame = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!enabled) {
        // Frame, ring and label of a disabled button are all drawn at half opacity.
        painter->setOpacity(0.5);
    }
    // Scaling about the frame's centre shrinks frame, ring and label together; a scale of 0.96
    // draws a 100-pixel-wide button 96 pixels wide, still centred.
    if (pressed && pressedScale() != 1.0) {
        const QPointF centre = frame.center();
        painter->translate(centre);
        painter->scale(pressedScale(), pressedScale());
        painter->translate(-centre);
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, m_cornerRadius, m_cornerRadius);
    paintFrame(*painter, shape, pressed);
    // Without a widget, the option's focus flag decides whether the ring is drawn.
    const bool ring = widget ? KeyboardFocusRing::shows(widget) : (option->state & State_HasFocus);
    if (ring) {
        // The keyboard's place, for a button inside an alert that Return does not press; a
        // click gives no ring.
        painter->setPen(
            QPen(ThemePalette::withOpacity(TechTheme::activePalette().accent, 0.55), 1));
        painter->setBrush(Qt::NoBrush);
        // The ring sits 1.5 pixels inside the frame with radii shrunk by the same amount, so its
        // corners follow the frame's.
        painter->drawRoundedRect(
            frame.adjusted(1.5, 1.5, -1.5, -1.5), m_cornerRadius - 1.5, m_cornerRadius - 1.5);
    }
    // The padding comes off both sides; the label is fitted into this box at no less than
    // minimumLabelScale.
    const QRectF labelBox = frame.adjusted(m_horizontalPadding, 0, -m_horizontalPadding, 0);
    TechTheme::paintFittedLabel(*painter, labelBox, buttonOption->text, symbolOf(widget),
        m_labelFont, labelColour(widget), minimumLabelScale);
    painter->restore();
}

QSize TechButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* buttonOption = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !buttonOption) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    const qreal width = TechTheme::labelWidth(buttonOption->text, symbolOf(widget), m_labelFont);
    // The fractional label width is rounded up, then padding on both sides and 2 pixels are added:
    // a label 40.3 wide with padding 12 gives 41 + 24 + 2 = 67 by 32, whatever size was passed in.
    return QSize(static_cast<int>(std::ceil(width)) + 2 * m_horizontalPadding + 2, height);
}
