#pragma once

#include <QString>

#include <array>

// The four pages of the settings window, in the order of their buttons.
enum class SettingsTab { general, drawer, clipboard, plugins };

inline constexpr std::array<SettingsTab, 4> allSettingsTabs {
    SettingsTab::general,
    SettingsTab::drawer,
    SettingsTab::clipboard,
    SettingsTab::plugins,
};

// "General", "Drawer", "Clipboard", "Plugins".
QString title(SettingsTab tab);
// The interface symbol of the tab's button.
QString symbolName(SettingsTab tab);
// The case name: "general", ...
QString rawValue(SettingsTab tab);
