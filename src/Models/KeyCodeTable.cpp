#include "Models/KeyCodeTable.h"

#include <algorithm>

namespace {

struct RawKey
{
    quint32 keyCode;
    const char* xkbName;
    const char* name; // nullptr: the key shows by its number
};

// Virtual key codes of the ANSI layout and the XKB names of the same physical keys. Only the
// letters, Space, Esc and the arrows have names of their own; every other key shows as
// "Key <code>", which keeps the text the same on every keyboard.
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
    { 0x12, "AE01", nullptr }, // 1
    { 0x13, "AE02", nullptr }, // 2
    { 0x14, "AE03", nullptr }, // 3
    { 0x15, "AE04", nullptr }, // 4
    { 0x17, "AE05", nullptr }, // 5
    { 0x16, "AE06", nullptr }, // 6
    { 0x1A, "AE07", nullptr }, // 7
    { 0x1C, "AE08", nullptr }, // 8
    { 0x19, "AE09", nullptr }, // 9
    { 0x1D, "AE10", nullptr }, // 0
    { 0x1B, "AE11", nullptr }, // -
    { 0x18, "AE12", nullptr }, // =
    // Punctuation.
    { 0x0A, "LSGT", nullptr }, // the extra key of ISO keyboards
    { 0x1E, "AD12", nullptr }, // ]
    { 0x21, "AD11", nullptr }, // [
    { 0x27, "AC11", nullptr }, // '
    { 0x29, "AC10", nullptr }, // ;
    { 0x2A, "BKSL", nullptr }, // backslash
    { 0x2B, "AB08", nullptr }, // ,
    { 0x2C, "AB10", nullptr }, // /
    { 0x2F, "AB09", nullptr }, // .
    { 0x32, "TLDE", nullptr }, // `
    // Editing and whitespace.
    { 0x24, "RTRN", nullptr },
    { 0x30, "TAB", nullptr },
    { 0x31, "SPCE", "Space" },
    { 0x33, "BKSP", nullptr }, // Delete (backwards)
    { 0x35, "ESC", "Esc" },
    { 0x72, "INS", nullptr }, // Help sits where PC keyboards have Insert
    { 0x73, "HOME", nullptr },
    { 0x74, "PGUP", nullptr },
    { 0x75, "DELE", nullptr }, // forward delete
    { 0x77, "END", nullptr },
    { 0x79, "PGDN", nullptr },
    // Arrows.
    { 0x7B, "LEFT", "\u2190" },
    { 0x7C, "RGHT", "\u2192" },
    { 0x7D, "DOWN", "\u2193" },
    { 0x7E, "UP", "\u2191" },
    // Function keys.
    { 0x7A, "FK01", nullptr },
    { 0x78, "FK02", nullptr },
    { 0x63, "FK03", nullptr },
    { 0x76, "FK04", nullptr },
    { 0x60, "FK05", nullptr },
    { 0x61, "FK06", nullptr },
    { 0x62, "FK07", nullptr },
    { 0x64, "FK08", nullptr },
    { 0x65, "FK09", nullptr },
    { 0x6D, "FK10", nullptr },
    { 0x67, "FK11", nullptr },
    { 0x6F, "FK12", nullptr },
    { 0x69, "FK13", nullptr },
    { 0x6B, "FK14", nullptr },
    { 0x71, "FK15", nullptr },
    { 0x6A, "FK16", nullptr },
    { 0x40, "FK17", nullptr },
    { 0x4F, "FK18", nullptr },
    { 0x50, "FK19", nullptr },
    { 0x5A, "FK20", nullptr },
    // Keypad.
    { 0x41, "KPDL", nullptr }, // .
    { 0x43, "KPMU", nullptr }, // *
    { 0x45, "KPAD", nullptr }, // +
    { 0x47, "NMLK", nullptr }, // Clear sits where PC keyboards have Num Lock
    { 0x4B, "KPDV", nullptr }, // /
    { 0x4C, "KPEN", nullptr }, // Enter
    { 0x4E, "KPSU", nullptr }, // -
    { 0x51, "KPEQ", nullptr }, // =
    { 0x52, "KP0", nullptr },
    { 0x53, "KP1", nullptr },
    { 0x54, "KP2", nullptr },
    { 0x55, "KP3", nullptr },
    { 0x56, "KP4", nullptr },
    { 0x57, "KP5", nullptr },
    { 0x58, "KP6", nullptr },
    { 0x59, "KP7", nullptr },
    { 0x5B, "KP8", nullptr },
    { 0x5C, "KP9", nullptr },
};

std::vector<KeyCodeEntry> buildEntries()
{
    std::vector<KeyCodeEntry> result;
    result.reserve(std::size(rawKeys));
    for (const RawKey& key : rawKeys) {
        const QString glyph = key.name ? QString::fromUtf8(key.name)
                                       : QStringLiteral("Key ") + QString::number(key.keyCode);
        result.push_back(KeyCodeEntry { key.keyCode, key.xkbName, glyph });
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
