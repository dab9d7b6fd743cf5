/*
 * Judges a recorded shortcut against the other actions' shortcuts and a fixed table of desktop
 * combinations, giving either a blocking conflict message or a non-blocking warning.
 */
#include "Services/Hotkey/ShortcutConflictService.h"

namespace {

// A key code of all ones marks a shortcut recorded without a non-modifier key.
constexpr quint32 NoKey = 0xFFFFFFFF;

} // namespace

ShortcutConflictService::ShortcutConflictService()
    // The Super combinations Linux desktops keep for themselves; the window manager takes them
    // before any other client, so a grab of one would either fail or steal the desktop's own.
    : m_reservedShortcuts {
        { AppShortcut { 49, 0x100 },
            QStringLiteral("Switching input source commonly uses Super+Space.") },
        { AppShortcut { 48, 0x100 }, QStringLiteral("App switching commonly uses Super+Tab.") },
        { AppShortcut { 37, 0x100 }, QStringLiteral("Lock screen commonly uses Super+L.") },
        { AppShortcut { 2, 0x100 }, QStringLiteral("Show desktop commonly uses Super+D.") },
        { AppShortcut { 0, 0x100 }, QStringLiteral("Show applications commonly uses Super+A.") },
        { AppShortcut { 4, 0x100 }, QStringLiteral("Hide window commonly uses Super+H.") },
    }
{ }

ShortcutConflictResult ShortcutConflictService::validate(const AppShortcut& shortcut,
    AppAction action, const std::map<AppAction, AppShortcut>& existing) const
{
    // The blocking checks come before the reserved table, so a shortcut that is both reserved and
    // taken by another action reports only the conflict.
    if (shortcut.modifierFlags == 0 || shortcut.keyCode == NoKey)
        return { true, std::nullopt, QStringLiteral("Shortcut must include a non-modifier key.") };

    for (const auto& [otherAction, otherShortcut] : existing) {
        // The candidate's own action is skipped, so recording an action's current shortcut again
        // does not conflict with itself.
        if (otherAction != action && otherShortcut == shortcut) {
            return { true, std::nullopt,
                shortcut.displayString() + QStringLiteral(" is already assigned to ")
                    + displayTitle(otherAction) + QStringLiteral(".") };
        }
    }

    const auto reserved = m_reservedShortcuts.find(shortcut);
    if (reserved != m_reservedShortcuts.end())
        return { false, reserved->second, std::nullopt };
    // Neither blocking nor warned: the default result carries no messages.
    return {};
}
