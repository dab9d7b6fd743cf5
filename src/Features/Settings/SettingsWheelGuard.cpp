#include "Features/Settings/SettingsWheelGuard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// A picker's open list is a window of its own; the wheel there scrolls the list.
bool insidePopup(const QWidget* widget, const QWidget* control)
{
    for (const QWidget* each = widget; each && each != control; each = each->parentWidget()) {
        if (each->isWindow()) {
            return true;
        }
    }
    return false;
}

} // namespace

SettingsWheelGuard::SettingsWheelGuard(QWidget* control)
    : QObject(control)
    , m_control(control)
{ }

void SettingsWheelGuard::install(QWidget* control)
{
    if (!control) {
        return;
    }
    auto* guard = new SettingsWheelGuard(control);
    // The wheel is delivered to the control under the pointer first, a child of the control
    // included; each of them would otherwise take it, or take the focus from it.
    QList<QWidget*> watched = control->findChildren<QWidget*>();
    watched.prepend(control);
    for (QWidget* each : watched) {
        if (insidePopup(each, control)) {
            continue;
        }
        if ((each->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            each->setFocusPolicy(Qt::StrongFocus);
        }
        each->installEventFilter(guard);
    }
}

bool SettingsWheelGuard::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::Wheel) {
        return false;
    }
    const QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == m_control || m_control->isAncestorOf(focused))) {
        return false;
    }
    // Not this control's: unaccepted, the event goes on to the widgets around it, up to the
    // scrolling page.
    event->ignore();
    return true;
}
