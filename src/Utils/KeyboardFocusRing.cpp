/*
 * Keeps each tracked widget's ring state in a dynamic property, which one shared event filter sets
 * from focus, key and mouse events. Controls read it through shows() when painting and draw it
 * with paint(). track() must come first: an untracked widget never gets the property, so shows()
 * stays false for it. The filter only observes and never consumes an event.
 */
#include "Utils/KeyboardFocusRing.h"

#include "Utils/TechTheme.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

const char* const keyboardFocusProperty = "techKeyboardFocus";
const char* const trackedProperty = "techKeyboardFocusTracked";

void setKeyboardFocus(QWidget* widget, bool keyboard)
{
    // Only a change repaints, so repeated key presses do not each schedule an update.
    if (widget->property(keyboardFocusProperty).toBool() != keyboard) {
        widget->setProperty(keyboardFocusProperty, keyboard);
        widget->update();
    }
}

} // namespace

KeyboardFocusRing* KeyboardFocusRing::instance()
{
    // A QPointer, so a filter deleted along with the application object is noticed and created
    // anew instead of reused.
    static QPointer<KeyboardFocusRing> shared;
    if (!shared) {
        shared = new KeyboardFocusRing;
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

void KeyboardFocusRing::track(QWidget* widget)
{
    widget->installEventFilter(instance());
    widget->setProperty(trackedProperty, true);
}

bool KeyboardFocusRing::isTracked(const QWidget* widget)
{
    return widget && widget->property(trackedProperty).toBool();
}

void KeyboardFocusRing::paint(QPainter& painter, const QRectF& box, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(TechTheme::activePalette().accent, 1.4));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 1.4 pen width, so the stroke lies wholly inside box.
    painter.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), radius, radius);
    painter.restore();
}

bool KeyboardFocusRing::shows(const QWidget* widget)
{
    return widget && widget->hasFocus() && widget->property(keyboardFocusProperty).toBool();
}

void KeyboardFocusRing::giveFocus(QWidget* to, bool wasShown)
{
    // The reason decides what the filter records: TabFocusReason turns the ring on and
    // OtherFocusReason turns it off.
    to->setFocus(wasShown ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

bool KeyboardFocusRing::isFocusReturning(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
        || reason == Qt::MenuBarFocusReason;
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The same focus coming back shows as it did before.
        if (!isFocusReturning(reason)) {
            setKeyboardFocus(widget,
                reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                    || reason == Qt::ShortcutFocusReason);
        }
        break;
    }
    case QEvent::FocusOut:
        // Losing focus to a popup, a menu or another window keeps the property, so the ring comes
        // back with the focus.
        if (!isFocusReturning(static_cast<QFocusEvent*>(event)->reason())) {
            setKeyboardFocus(widget, false);
        }
        break;
    case QEvent::KeyPress:
        // Working a control by its keys shows where the focus is from then on.
        setKeyboardFocus(widget, true);
        break;
    case QEvent::MouseButtonPress:
        // The hand went to the pointer: the ring goes until the keys move the focus again.
        setKeyboardFocus(widget, false);
        break;
    default:
        break;
    }
    return false;
}
