/*
 * Paints the switch by hand from its checked state. When on, the track is filled with the success
 * colour; when off, it gets an elevated fill and an outline. A focus ring follows when
 * KeyboardFocusRing reports one, then the knob and a slightly lower shadow. Registering with
 * KeyboardFocusRing in the constructor is what lets paintEvent ask whether the ring shows.
 */
#include "Features/Settings/SettingsSwitch.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>

SettingsSwitch::SettingsSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KeyboardFocusRing::track(this);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    // A radius of half the height makes both ends fully round.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    if (isChecked()) {
        painter.fillPath(trackPath, p.success);
    } else {
        painter.fillPath(trackPath, ThemePalette::withOpacity(p.elevated, 0.95));
        painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.9), 0.8));
        painter.drawPath(trackPath);
    }
    // The ring is inset less than the track and uses radius + 1, so it sits just outside the
    // track's curve.
    if (KeyboardFocusRing::shows(this)) {
        painter.setPen(QPen(p.accent, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), radius + 1, radius + 1);
    }
    // The knob is 4 smaller than the track, leaving 2 on each side. At the 38 by 22 size hint, the
    // track is 20 high and the knob 16.
    const qreal knob = track.height() - 4;
    // The knob sits at the right end when checked and at the left end otherwise.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    // The shadow is the same ellipse, drawn 0.6 lower in translucent black underneath the knob.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.6, knob, knob));
    painter.setBrush(isChecked() ? QColor(250, 250, 247) : p.muted);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
