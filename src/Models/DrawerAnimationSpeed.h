/*
 * Names the drawer's slide speeds and converts each to and from the case name it is stored under.
 * Reading accepts only an exact case name and gives none for anything else. Writing always
 * produces one of the three names.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// How quickly the drawer slides. Stored by case name.
enum class DrawerAnimationSpeed { fast, normal, slow };

inline constexpr std::array<DrawerAnimationSpeed, 3> allDrawerAnimationSpeeds {
    DrawerAnimationSpeed::fast,
    DrawerAnimationSpeed::normal,
    DrawerAnimationSpeed::slow,
};

inline QString rawValue(DrawerAnimationSpeed speed)
{
    switch (speed) {
    case DrawerAnimationSpeed::fast:
        return QStringLiteral("fast");
    case DrawerAnimationSpeed::slow:
        return QStringLiteral("slow");
    case DrawerAnimationSpeed::normal:
        // Falling through leaves a return after the switch, which also gives "normal" for a value
        // outside the enum.
        break;
    }
    return QStringLiteral("normal");
}

// The case whose name is exactly `raw`.
inline std::optional<DrawerAnimationSpeed> drawerAnimationSpeedFromRawValue(const QString& raw)
{
    for (const DrawerAnimationSpeed speed : allDrawerAnimationSpeeds) {
        if (rawValue(speed) == raw) {
            return speed;
        }
    }
    return std::nullopt;
}

inline size_t qHash(DrawerAnimationSpeed value, size_t seed = 0) noexcept
{
    // Hashes by the enum's integer value, so equal speeds hash equal for any seed.
    return qHash(static_cast<int>(value), seed);
}
