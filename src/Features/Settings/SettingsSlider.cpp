/*
 * Turns a value range into whole slider positions and paints the slider by hand. The constructor
 * works out how many positions the range has, and it turns each position change into valueChosen
 * carrying the value that position stands for. showValue goes the other way, from a value to the
 * nearest position, and blocks signals while it does so. paintEvent draws the groove, the accent
 * fill and the knob, all from one fraction of the range.
 */
#include "Features/Settings/SettingsSlider.h"

#include "Utils/TechTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

#include <cmath>

SettingsSlider::SettingsSlider(double first, double last, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_first(first)
    , m_step(step)
{
    // The last position is the number of steps from first to last, and lround absorbs floating
    // error. Example: first 0.5, last 2.0, step 0.25 gives 1.5 / 0.25 = 6, so positions 0..6 stand
    // for seven values.
    setRange(0, static_cast<int>(std::lround((last - first) / step)));
    // Arrow keys and Page keys both move exactly one value.
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(22);
    connect(this, &QSlider::valueChanged, this,
        [this](int position) { Q_EMIT valueChosen(valueAt(position)); });
}

void SettingsSlider::showValue(double value)
{
    int position = minimum();
    // A NaN or infinite value leaves the slider at the first position.
    if (std::isfinite(value)) {
        const double raw = std::round((value - m_first) / m_step);
        // Out-of-range values are clamped. Example: with range 0..6, a stored 3.0 in the case
        // above rounds to 10 and shows at position 6.
        position = static_cast<int>(std::clamp(raw, double(minimum()), double(maximum())));
    }
    // Without the blocker, setValue would fire valueChanged and report a value the user never
    // chose.
    const QSignalBlocker blocker(this);
    setValue(position);
}

void SettingsSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const qreal knob = 16;
    // The groove is inset by half a knob on each side, so the knob's centre travels along it and
    // the knob never leaves the widget.
    const QRectF groove(knob / 2, height() / 2.0 - 2, width() - knob, 4);
    const qreal fraction
        = maximum() > minimum() ? qreal(value() - minimum()) / (maximum() - minimum()) : 0;
    const qreal x = groove.left() + fraction * groove.width();

    QPainterPath track;
    track.addRoundedRect(groove, 2, 2);
    painter.fillPath(track, ThemePalette::withOpacity(p.line, 0.8));
    QPainterPath filled;
    filled.addRoundedRect(
        QRectF(groove.left(), groove.top(), x - groove.left(), groove.height()), 2, 2);
    painter.fillPath(filled, p.accent);

    const QRectF handle(x - knob / 2, height() / 2.0 - knob / 2, knob, knob);
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.9), 0.8));
    painter.setBrush(hasFocus() ? p.accent : p.elevated);
    painter.drawEllipse(handle);
}
