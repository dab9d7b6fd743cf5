#include "Platform/PasteKeystroke.h"

#include <QStringList>

#include <array>

namespace {

struct ProgramKeystroke
{
    const char* windowClass;
    PasteKeystroke keystroke;
};

// Window classes (the WM_CLASS class) as the programs set them, compared without case. xterm's
// own Ctrl+V inserts the next key literally, so it gets the key that pastes its selection; the
// rest are the terminal emulators whose paste is Ctrl+Shift+V. Debian's st calls itself after
// its terminal type. Terminals that draw only on Wayland have no X window to be found here.
constexpr std::array kPrograms {
    ProgramKeystroke { "XTerm", PasteKeystroke::shiftInsert },
    ProgramKeystroke { "UXTerm", PasteKeystroke::shiftInsert },
    // rxvt-unicode pastes CLIPBOARD with Ctrl+Meta+V; its Ctrl+Shift starts keysym entry.
    ProgramKeystroke { "URxvt", PasteKeystroke::controlAltV },
    ProgramKeystroke { "Gnome-terminal", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "konsole", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "qterminal", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Xfce4-terminal", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Lxterminal", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Terminator", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Tilix", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "kitty", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Alacritty", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "st-256color", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Sakura", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "terminology", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Guake", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Tilda", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "Mate-terminal", PasteKeystroke::controlShiftV },
    ProgramKeystroke { "org.wezfurlong.wezterm", PasteKeystroke::controlShiftV },
};

std::optional<PasteKeystroke> lookUp(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return std::nullopt;
    for (const ProgramKeystroke& program : kPrograms) {
        if (name->compare(QLatin1String(program.windowClass), Qt::CaseInsensitive) == 0)
            return program.keystroke;
    }
    return std::nullopt;
}

} // namespace

PasteKeystroke PasteKeystrokes::forWindowClass(
    const std::optional<QString>& className, const std::optional<QString>& instanceName)
{
    if (const std::optional<PasteKeystroke> byClass = lookUp(className))
        return *byClass;
    return lookUp(instanceName).value_or(PasteKeystroke::controlV);
}
