#pragma once

#include "Models/AppShortcut.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The things a global shortcut can start. Stored and identified by case name.
enum class AppAction { toggleDrawer, screenshotOCR };

inline constexpr std::array<AppAction, 2> allAppActions {
    AppAction::toggleDrawer,
    AppAction::screenshotOCR,
};

QString rawValue(AppAction action);

// The case whose name is exactly `raw` (case-sensitive).
std::optional<AppAction> appActionFromRawValue(const QString& raw);

// The id the action's hot key is registered under: 1 and 2.
quint32 hotKeyId(AppAction action);

// "Toggle Drawer", "Screenshot OCR".
QString displayTitle(AppAction action);

// Super+Shift+V for the drawer, Alt+Shift+R for screenshot text recognition.
AppShortcut defaultShortcut(AppAction action);

inline size_t qHash(AppAction action, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(action), seed);
}
