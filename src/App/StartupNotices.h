#pragma once

#include "Services/Hotkey/HotkeyManager.h"

#include <QString>

#include <vector>

// What start-up says when a way into the program is missing. The tray menu and the hot key are
// the only ways in: without a tray the hot key is the one left, and when it cannot be grabbed
// either, nothing on screen would tell the user why the program does not answer.
namespace StartupNotices {

// For the log when no tray is there: which key opens the drawer.
QString noTrayWarning(const AppShortcut& hotKey);

// For standard error when no tray is there and the hot key could not be grabbed: which
// combinations are taken, in plain words, and that the hot key is the only way in.
QString unreachableMessage(const std::vector<HotkeyManager::Refusal>& refused);

} // namespace StartupNotices
