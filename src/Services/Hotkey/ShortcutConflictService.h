#pragma once

#include "Models/AppAction.h"
#include "Models/AppShortcut.h"

#include <QString>

#include <map>
#include <optional>
#include <unordered_map>

// What the settings window may do with a newly recorded shortcut.
struct ShortcutConflictResult
{
    bool isBlocking = false; // the shortcut must not be used
    std::optional<QString> warningMessage; // a combination the desktop commonly uses itself
    std::optional<QString> conflictMessage; // why it must not be used

    bool operator==(const ShortcutConflictResult&) const = default;
};

// Checks a candidate global shortcut before it is registered: it needs a modifier and a key,
// must not belong to another action, and earns a warning when it is a combination the desktop
// or most applications use.
class ShortcutConflictService
{
public:
    ShortcutConflictService();

    // Pure; `existing` holds the shortcuts in use per action, the candidate's own entry included.
    ShortcutConflictResult validate(const AppShortcut& shortcut, AppAction action,
        const std::map<AppAction, AppShortcut>& existing) const;

    const std::unordered_map<AppShortcut, QString>& reservedShortcuts() const
    {
        return m_reservedShortcuts;
    }

private:
    std::unordered_map<AppShortcut, QString> m_reservedShortcuts;
};
