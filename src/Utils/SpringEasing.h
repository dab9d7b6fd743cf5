#pragma once

#include <QEasingCurve>

// The spring used for small interface motions (response 0.18 s, damping 0.85), as an easing
// curve over durationMs. No instances.
class SpringEasing
{
public:
    SpringEasing() = delete;

    static QEasingCurve curve();
    static constexpr int durationMs = 260;
};
