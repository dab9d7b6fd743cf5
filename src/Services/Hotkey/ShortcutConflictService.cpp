#include "Services/Hotkey/ShortcutConflictService.h"

namespace {

constexpr quint32 NoKey = 0xFFFFFFFF;

} // namespace

ShortcutConflictService::ShortcutConflictService()
    : m_reservedShortcuts {
        { AppShortcut { 49, 0x100 }, QStringLiteral("Spotlight commonly uses ⌘Space.") },
        { AppShortcut { 48, 0x100 }, QStringLiteral("App switching commonly uses ⌘Tab.") },
        { AppShortcut { 12, 0x100 }, QStringLiteral("Quit commonly uses ⌘Q.") },
        { AppShortcut { 13, 0x100 }, QStringLiteral("Close window commonly uses ⌘W.") },
        { AppShortcut { 4, 0x100 }, QStringLiteral("Hide app commonly uses ⌘H.") },
        { AppShortcut { 12, 0x1100 }, QStringLiteral("Lock screen commonly uses ⌃⌘Q.") },
    }
{ }

ShortcutConflictResult ShortcutConflictService::validate(const AppShortcut& shortcut,
    AppAction action, const std::map<AppAction, AppShortcut>& existing) const
{
    if (shortcut.modifierFlags == 0 || shortcut.keyCode == NoKey)
        return { true, std::nullopt, QStringLiteral("Shortcut must include a non-modifier key.") };

    for (const auto& [otherAction, otherShortcut] : existing) {
        if (otherAction != action && otherShortcut == shortcut) {
            return { true, std::nullopt,
                shortcut.displayString() + QStringLiteral(" is already assigned to ")
                    + displayTitle(otherAction) + QStringLiteral(".") };
        }
    }

    const auto reserved = m_reservedShortcuts.find(shortcut);
    if (reserved != m_reservedShortcuts.end())
        return { false, reserved->second, std::nullopt };
    return {};
}
