#pragma once

#include <QString>

#include <optional>

// The keystroke that pastes the clipboard into a window, chosen by the program behind it (its
// X window class): Ctrl+V in ordinary programs; terminal emulators keep Ctrl+V for the terminal
// itself ("insert the next key literally") and paste with Ctrl+Shift+V, xterm with Shift+Insert
// (which pastes CLIPBOARD once its selectToClipboard resource is set) and urxvt with Ctrl+Alt+V.
// This is the one place that knows which program takes which.
enum class PasteKeystroke { controlV, controlShiftV, shiftInsert, controlAltV };

namespace PasteKeystrokes {

// The keystroke for a window whose WM_CLASS holds `className` and `instanceName` (either may be
// absent); matched without regard to case, on either field. Unknown programs get Ctrl+V.
PasteKeystroke forWindowClass(
    const std::optional<QString>& className, const std::optional<QString>& instanceName);

} // namespace PasteKeystrokes
