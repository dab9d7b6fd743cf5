#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The screen edge the drawer slides in from. Stored by case name.
enum class DrawerEdge { left, right };

inline constexpr std::array<DrawerEdge, 2> allDrawerEdges { DrawerEdge::left, DrawerEdge::right };

inline QString rawValue(DrawerEdge edge)
{
    return edge == DrawerEdge::left ? QStringLiteral("left") : QStringLiteral("right");
}

// The case whose name is exactly `raw`.
inline std::optional<DrawerEdge> drawerEdgeFromRawValue(const QString& raw)
{
    for (const DrawerEdge edge : allDrawerEdges) {
        if (rawValue(edge) == raw) {
            return edge;
        }
    }
    return std::nullopt;
}

inline size_t qHash(DrawerEdge value, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(value), seed);
}
