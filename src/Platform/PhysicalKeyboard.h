#pragma once

#include <QtGlobal>

struct KeyCodeEntry;

// The keyboard as physical keys, for recording a shortcut: which key of the key table a key
// event came from, found by its position so that any layout records the same key, and which
// of the stored modifiers were held.
class PhysicalKeyboard
{
public:
    virtual ~PhysicalKeyboard() = default;

    // The key table's entry for the key behind a key event's native scan code; null for a key
    // the table does not hold, or when there is no keyboard to ask.
    virtual const KeyCodeEntry* key(quint32 nativeScanCode) = 0;

    // The stored modifier mask (AppShortcut's flags) for a key event's native modifier state.
    virtual quint32 modifierFlags(quint32 nativeModifiers) = 0;

    // Reads the keymap again: it may have changed since the last recording.
    virtual void reload() = 0;
};
