#include "Utils/SpringEasing.h"

#include <cmath>

namespace {

// The damped spring x(t) = 1 - e^(-zeta w t) (cos(wd t) + zeta w / wd sin(wd t)), stretched so
// that the curve's duration covers the time it takes to settle.
qreal springProgress(qreal progress)
{
    constexpr qreal response = 0.18;
    constexpr qreal damping = 0.85;
    constexpr qreal omega = 2 * M_PI / response;
    const qreal omegaD = omega * std::sqrt(1 - damping * damping);
    const qreal t = progress * (SpringEasing::durationMs / 1000.0);
    if (progress >= 1) {
        return 1;
    }
    return 1
        - std::exp(-damping * omega * t)
        * (std::cos(omegaD * t) + (damping * omega / omegaD) * std::sin(omegaD * t));
}

} // namespace

QEasingCurve SpringEasing::curve()
{
    QEasingCurve curve;
    curve.setCustomType(springProgress);
    return curve;
}
