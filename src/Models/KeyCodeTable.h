#pragma once

#include <QString>
#include <QtGlobal>

#include <string_view>
#include <vector>

// One physical key: its stored virtual key code (the ANSI-layout position code shortcuts are
// kept in), the XKB name of the same position on a Linux keyboard, and how a shortcut shows it.
// Shortcuts are matched by position, never by the symbol a layout puts there, so "V" stays
// the V position on AZERTY or Dvorak.
struct KeyCodeEntry
{
    quint32 keyCode;
    const char* xkbName;
    QString glyph;
};

// The single table from which the hot-key grabs, the shortcut text and the recorder all read,
// so they can never disagree about a key.
namespace KeyCodeTable {

const std::vector<KeyCodeEntry>& entries();

// nullptr when the code names no key this program knows.
const KeyCodeEntry* forKeyCode(quint32 keyCode);

// nullptr when the name is not in the table (exact, case-sensitive match).
const KeyCodeEntry* forXkbName(std::string_view xkbName);

} // namespace KeyCodeTable
