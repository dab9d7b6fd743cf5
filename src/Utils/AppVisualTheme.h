#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The two looks of every window. Stored by case name under "visual_theme", which the theme
// also reads directly, so these strings are shared with it.
enum class AppVisualTheme { glassDay, glassNight };

inline constexpr std::array<AppVisualTheme, 2> allAppVisualThemes {
    AppVisualTheme::glassDay,
    AppVisualTheme::glassNight,
};

inline QString rawValue(AppVisualTheme theme)
{
    switch (theme) {
    case AppVisualTheme::glassDay:
        return QStringLiteral("glassDay");
    case AppVisualTheme::glassNight:
        break;
    }
    return QStringLiteral("glassNight");
}

// The case whose name is exactly `raw`.
inline std::optional<AppVisualTheme> appVisualThemeFromRawValue(const QString& raw)
{
    for (const AppVisualTheme theme : allAppVisualThemes) {
        if (rawValue(theme) == raw) {
            return theme;
        }
    }
    return std::nullopt;
}

inline size_t qHash(AppVisualTheme value, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(value), seed);
}
