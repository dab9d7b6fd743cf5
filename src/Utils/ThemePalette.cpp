/*
 * Builds the two fixed palettes, night and day, by filling every colour role from literal RGB
 * values and every opacity field from literal numbers, and scales a colour's existing opacity for
 * roles drawn "at opacity x". The local rgb helper is the only way colours are made here.
 */
#include "Utils/ThemePalette.h"

namespace {

// Opacity defaults to 1.0, so only roles given a fourth argument, such as lineBright, carry their
// own translucency.
QColor rgb(int r, int g, int b, double opacity = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

// Each role is assigned; one left out would keep an invalid QColor or an opacity of 0.
ThemePalette ThemePalette::night()
{
    ThemePalette p;
    p.background = rgb(31, 33, 31);
    p.backgroundSecondary = rgb(23, 25, 24);
    p.backgroundTertiary = rgb(41, 43, 40);
    p.surface = rgb(42, 45, 42);
    p.elevated = rgb(52, 55, 49);
    p.line = rgb(80, 85, 78);
    p.lineBright = rgb(202, 196, 184, 0.3);
    p.accent = rgb(216, 210, 198);
    p.accentSecondary = rgb(166, 138, 106);
    p.onAccent = rgb(21, 23, 22);
    p.success = rgb(141, 170, 129);
    p.warning = rgb(199, 150, 92);
    p.text = rgb(243, 239, 232);
    p.muted = rgb(167, 162, 153);
    p.gridOpacity = 0.006;
    p.glowOpacity = 0.035;
    p.surfaceOpacity = 0.42;
    p.elevatedOpacity = 0.56;
    return p;
}

ThemePalette ThemePalette::day()
{
    ThemePalette p;
    p.background = rgb(247, 244, 238);
    p.backgroundSecondary = rgb(236, 228, 215);
    p.backgroundTertiary = rgb(255, 252, 246);
    p.surface = rgb(255, 255, 255);
    p.elevated = rgb(242, 236, 227);
    p.line = rgb(216, 205, 192);
    p.lineBright = rgb(97, 112, 112, 0.36);
    p.accent = rgb(82, 101, 101);
    p.accentSecondary = rgb(155, 128, 101);
    p.onAccent = rgb(255, 255, 255);
    p.success = rgb(96, 122, 97);
    p.warning = rgb(155, 108, 66);
    p.text = rgb(32, 32, 29);
    p.muted = rgb(120, 112, 104);
    p.gridOpacity = 0.008;
    p.glowOpacity = 0.04;
    p.surfaceOpacity = 0.58;
    p.elevatedOpacity = 0.66;
    return p;
}

// Multiplies rather than replaces the alpha: night lineBright (0.3) at opacity 0.5 gives 0.15.
QColor ThemePalette::withOpacity(const QColor& colour, double opacity)
{
    QColor c = colour;
    c.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return c;
}
