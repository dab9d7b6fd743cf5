#pragma once

#include "App/SettingsSchema.h"
#include "Models/DrawerAnimationSpeed.h"
#include "Models/DrawerEdge.h"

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

    // The panel part by part while it slides. Window managers keep windows from leaving the
    // screen, so instead of moving a full-width window across the edge, the window stays
    // at the edge and grows from it: `revealed` pixels of the drawer show, and the drawer's
    // content (always full width) sits at contentX inside the window so that its inner edge
    // comes in first, as if the whole panel moved. X windows cannot be empty: a fully hidden
    // panel keeps one pixel.
    struct Reveal
    {
        QRect window;
        int contentX = 0;
        bool operator==(const Reveal&) const = default;
    };
    static Reveal reveal(const QRect& available, DrawerEdge edge, double drawerWidth, int revealed);

    // How long one slide in or out takes.
    static int slideDurationMs(DrawerAnimationSpeed speed);
};
