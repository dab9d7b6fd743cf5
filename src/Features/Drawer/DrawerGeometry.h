#pragma once

#include "Models/DrawerAnimationSpeed.h"
#include "Models/DrawerEdge.h"
#include "Settings/SettingsSchema.h"

#include <QRect>

// Where the drawer panel stands: as tall as the screen's usable area, at the left or right edge,
// its width the setting clamped to 320...520; hidden, it lies just beyond that edge.
struct DrawerGeometry
{
    static constexpr double minimumWidth = 320;
    static constexpr double maximumWidth = 520;
    static constexpr double defaultWidth = Setting::drawerWidth.fallback;

    // The usable area to fall back on when the program has no screen.
    static QRect fallbackArea() { return QRect(0, 0, 1200, 800); }

    // The setting clamped to the allowed range, in whole pixels. A value that is not a number
    // (only a hand-edited settings file holds one) reads as the default width.
    static int width(double drawerWidth);

    static QRect frame(const QRect& available, DrawerEdge edge, double drawerWidth, bool hidden);

    // The panel while it slides: always its full size, `revealed` pixels of it inside the
    // usable area and the rest beyond the edge, so a frame of the slide only moves a window
    // that is already laid out and painted.
    static QRect slideFrame(
        const QRect& available, DrawerEdge edge, double drawerWidth, int revealed);

    // How long one slide in or out takes.
    static int slideDurationMs(DrawerAnimationSpeed speed);
};
