#include "Models/KeyCodeTable.h"

#include <algorithm>

namespace {

struct RawKey
{
    quint32 keyCode;
    const char* xkbName;
    const char* name;
};

// Virtual key codes of the ANSI layout, the XKB names of the same physical keys and the names
// printed on a US keyboard's keys, which Linux desktops use in their shortcut texts. A code
// outside the table shows as "Key <code>".
constexpr RawKey rawKeys[] = {
    // Letters.
    { 0x00, "AC01", "A" },
    { 0x01, "AC02", "S" },
    { 0x02, "AC03", "D" },
    { 0x03, "AC04", "F" },
    { 0x04, "AC06", "H" },
    { 0x05, "AC05", "G" },
    { 0x06, "AB01", "Z" },
    { 0x07, "AB02", "X" },
    { 0x08, "AB03", "C" },
    { 0x09, "AB04", "V" },
    { 0x0B, "AB05", "B" },
    { 0x0C, "AD01", "Q" },
    { 0x0D, "AD02", "W" },
    { 0x0E, "AD03", "E" },
    { 0x0F, "AD04", "R" },
    { 0x10, "AD06", "Y" },
    { 0x11, "AD05", "T" },
    { 0x1F, "AD09", "O" },
    { 0x20, "AD07", "U" },
    { 0x22, "AD08", "I" },
    { 0x23, "AD10", "P" },
    { 0x25, "AC09", "L" },
    { 0x26, "AC07", "J" },
    { 0x28, "AC08", "K" },
    { 0x2D, "AB06", "N" },
    { 0x2E, "AB07", "M" },
    // Digit row.
    { 0x12, "AE01", "1" },
    { 0x13, "AE02", "2" },
    { 0x14, "AE03", "3" },
    { 0x15, "AE04", "4" },
    { 0x17, "AE05", "5" },
    { 0x16, "AE06", "6" },
    { 0x1A, "AE07", "7" },
    { 0x1C, "AE08", "8" },
    { 0x19, "AE09", "9" },
    { 0x1D, "AE10", "0" },
    { 0x1B, "AE11", "-" },
    { 0x18, "AE12", "=" },
    // Punctuation.
    { 0x0A, "LSGT", "<" }, // the extra key of ISO keyboards
    { 0x1E, "AD12", "]" },
    { 0x21, "AD11", "[" },
    { 0x27, "AC11", "'" },
    { 0x29, "AC10", ";" },
    { 0x2A, "BKSL", "\\" },
    { 0x2B, "AB08", "," },
    { 0x2C, "AB10", "/" },
    { 0x2F, "AB09", "." },
    { 0x32, "TLDE", "`" },
    // Editing and whitespace.
    { 0x24, "RTRN", "Return" },
    { 0x30, "TAB", "Tab" },
    { 0x31, "SPCE", "Space" },
    { 0x33, "BKSP", "Backspace" }, // the key Apple keyboards call Delete
    { 0x35, "ESC", "Esc" },
    { 0x72, "INS", "Insert" }, // Help sits where PC keyboards have Insert
    { 0x73, "HOME", "Home" },
    { 0x74, "PGUP", "Page Up" },
    { 0x75, "DELE", "Delete" }, // forward delete
    { 0x77, "END", "End" },
    { 0x79, "PGDN", "Page Down" },
    // Arrows.
    { 0x7B, "LEFT", "\u2190" },
    { 0x7C, "RGHT", "\u2192" },
    { 0x7D, "DOWN", "\u2193" },
    { 0x7E, "UP", "\u2191" },
    // Function keys.
    { 0x7A, "FK01", "F1" },
    { 0x78, "FK02", "F2" },
    { 0x63, "FK03", "F3" },
    { 0x76, "FK04", "F4" },
    { 0x60, "FK05", "F5" },
    { 0x61, "FK06", "F6" },
    { 0x62, "FK07", "F7" },
    { 0x64, "FK08", "F8" },
    { 0x65, "FK09", "F9" },
    { 0x6D, "FK10", "F10" },
    { 0x67, "FK11", "F11" },
    { 0x6F, "FK12", "F12" },
    { 0x69, "FK13", "F13" },
    { 0x6B, "FK14", "F14" },
    { 0x71, "FK15", "F15" },
    { 0x6A, "FK16", "F16" },
    { 0x40, "FK17", "F17" },
    { 0x4F, "FK18", "F18" },
    { 0x50, "FK19", "F19" },
    { 0x5A, "FK20", "F20" },
    // Keypad.
    { 0x41, "KPDL", "Keypad ." },
    { 0x43, "KPMU", "Keypad *" },
    { 0x45, "KPAD", "Keypad +" },
    { 0x47, "NMLK", "Num Lock" }, // Clear sits where PC keyboards have Num Lock
    { 0x4B, "KPDV", "Keypad /" },
    { 0x4C, "KPEN", "Keypad Enter" },
    { 0x4E, "KPSU", "Keypad -" },
    { 0x51, "KPEQ", "Keypad =" },
    { 0x52, "KP0", "Keypad 0" },
    { 0x53, "KP1", "Keypad 1" },
    { 0x54, "KP2", "Keypad 2" },
    { 0x55, "KP3", "Keypad 3" },
    { 0x56, "KP4", "Keypad 4" },
    { 0x57, "KP5", "Keypad 5" },
    { 0x58, "KP6", "Keypad 6" },
    { 0x59, "KP7", "Keypad 7" },
    { 0x5B, "KP8", "Keypad 8" },
    { 0x5C, "KP9", "Keypad 9" },
};

std::vector<KeyCodeEntry> buildEntries()
{
    std::vector<KeyCodeEntry> result;
    result.reserve(std::size(rawKeys));
    for (const RawKey& key : rawKeys) {
        result.push_back(KeyCodeEntry { key.keyCode, key.xkbName, QString::fromUtf8(key.name) });
    }
    return result;
}

} // namespace

namespace KeyCodeTable {

const std::vector<KeyCodeEntry>& entries()
{
    static const std::vector<KeyCodeEntry> table = buildEntries();
    return table;
}

const KeyCodeEntry* forKeyCode(quint32 keyCode)
{
    const auto& table = entries();
    const auto found = std::find_if(table.begin(), table.end(),
        [keyCode](const KeyCodeEntry& entry) { return entry.keyCode == keyCode; });
    return found == table.end() ? nullptr : &*found;
}

const KeyCodeEntry* forXkbName(std::string_view xkbName)
{
    const auto& table = entries();
    const auto found = std::find_if(table.begin(), table.end(),
        [xkbName](const KeyCodeEntry& entry) { return xkbName == entry.xkbName; });
    return found == table.end() ? nullptr : &*found;
}

} // namespace KeyCodeTable
