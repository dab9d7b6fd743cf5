/*
 * Pure helpers that turn the usable screen area, the chosen edge and the width setting into the
 * drawer's window rectangle. Every function goes through width() for clamping, and slideFrame
 * shifts the shown frame from frame() by the part that is not yet revealed.
 */
#include "Features/Drawer/DrawerGeometry.h"

#include <algorithm>
#include <cmath>

int DrawerGeometry::width(double drawerWidth)
{
    // NaN and infinity cannot be clamped in a meaningful way, so they are replaced first.
    if (!std::isfinite(drawerWidth)) {
        drawerWidth = defaultWidth;
    }
    // For example, 600 becomes 520, and 319.6 is clamped to 320.
    return static_cast<int>(std::lround(std::clamp(drawerWidth, minimumWidth, maximumWidth)));
}

QRect DrawerGeometry::frame(
    const QRect& available, DrawerEdge edge, double drawerWidth, bool hidden)
{
    const int w = width(drawerWidth);
    // QRect::right() is the last pixel column; the edge itself lies one beyond it.
    const int rightEdge = available.x() + available.width();
    int x = 0;
    if (edge == DrawerEdge::right) {
        // With an area at x 0 and 1200 wide and a 400-pixel drawer, the shown panel starts at 800
        // and the hidden one at 1200, just off screen.
        x = hidden ? rightEdge : rightEdge - w;
    } else {
        x = hidden ? available.x() - w : available.x();
    }
    return QRect(x, available.y(), w, available.height());
}

QRect DrawerGeometry::slideFrame(
    const QRect& available, DrawerEdge edge, double drawerWidth, int revealed)
{
    const int w = width(drawerWidth);
    // With a 400-pixel drawer and 100 pixels revealed, 300 pixels lie beyond the edge, so a
    // right-hand panel starts at 800 + 300 = 1100.
    const int beyond = w - std::clamp(revealed, 0, w);
    const QRect shown = frame(available, edge, drawerWidth, false);
    return shown.translated(edge == DrawerEdge::right ? beyond : -beyond, 0);
}

int DrawerGeometry::slideDurationMs(DrawerAnimationSpeed speed)
{
    switch (speed) {
    case DrawerAnimationSpeed::fast:
        return 120;
    case DrawerAnimationSpeed::slow:
        return 360;
    case DrawerAnimationSpeed::normal:
        break;
    }
    // normal and any value not listed above both take 220 ms.
    return 220;
}
