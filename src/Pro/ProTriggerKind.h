#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// What started an action run. Identified and stored by case name. Post-capture runs say onCopy,
// every other run says manual; nothing produces hotkey and no action reads the trigger.
enum class ProTriggerKind {
    manual,
    hotkey,
    onCopy,
};

inline constexpr std::array<ProTriggerKind, 3> allProTriggerKinds {
    ProTriggerKind::manual,
    ProTriggerKind::hotkey,
    ProTriggerKind::onCopy,
};

inline QString rawValue(ProTriggerKind kind)
{
    switch (kind) {
    case ProTriggerKind::manual:
        return QStringLiteral("manual");
    case ProTriggerKind::hotkey:
        return QStringLiteral("hotkey");
    case ProTriggerKind::onCopy:
        break;
    }
    return QStringLiteral("onCopy");
}

// The case whose name is exactly `raw` (case-sensitive).
inline std::optional<ProTriggerKind> proTriggerKindFromRawValue(const QString& raw)
{
    for (const ProTriggerKind kind : allProTriggerKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

inline size_t qHash(ProTriggerKind kind, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(kind), seed);
}
