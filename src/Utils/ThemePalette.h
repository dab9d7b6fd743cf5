#pragma once

#include <QColor>

// The colours and opacities of one visual theme. Views name colours by these roles and look the
// palette up again at every paint, so a theme change reaches every open window at its next paint.
struct ThemePalette
{
    QColor background; // base window colour
    QColor backgroundSecondary; // last stop of the window's diagonal gradient
    QColor backgroundTertiary; // first stop of the window's diagonal gradient
    QColor surface; // cards and fields at rest
    QColor elevated; // selected cards, secondary buttons, pills
    QColor line; // strokes of cards, fields and lists
    QColor lineBright; // stroke of a selected card; carries its own opacity
    QColor accent; // accent text, icons, the grid, secondary button labels
    QColor accentSecondary;
    QColor onAccent; // foreground on accent- or success-filled selections
    QColor success;
    QColor warning;
    QColor text;
    QColor muted;
    double gridOpacity = 0;
    double glowOpacity = 0;
    double surfaceOpacity = 0;
    double elevatedOpacity = 0;

    static ThemePalette night();
    static ThemePalette day();

    // A copy of colour with its opacity multiplied by opacity (a role "at opacity x").
    static QColor withOpacity(const QColor& colour, double opacity);

    bool operator==(const ThemePalette&) const = default;
};
