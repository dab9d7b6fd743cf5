#pragma once

#include "Utils/Result.h"

#include <QObject>

// System-wide keyboard shortcuts. A combination is the stored form of a shortcut: the virtual
// key code of a physical key and the modifier mask (Command 0x100, Shift 0x200, Option 0x800,
// Control 0x1000; other bits are ignored). Each registration carries a caller-chosen id, which
// `pressed` reports back.
class GlobalHotkeys : public QObject
{
    Q_OBJECT

public:
    // Status codes of a refused registration besides the window system's own error codes.
    static constexpr int StatusUnknownKey = 2; // the key code or a modifier has no key here
    static constexpr int StatusAlreadyTaken = 10; // another client, or another id, holds it

    using QObject::QObject;
    ~GlobalHotkeys() override = default;

    // Registers the combination under id, replacing what id held before. Known at once: on
    // failure nothing stays registered under id and the error is the nonzero status.
    virtual Result<void, int> registerHotkey(quint32 id, quint32 keyCode, quint32 modifierFlags)
        = 0;

    // Releases what id holds; nothing when it holds nothing.
    virtual void unregisterHotkey(quint32 id) = 0;

Q_SIGNALS:
    // One physical press of a registered combination (held-key repeats are not reported),
    // emitted on the GUI thread from inside event dispatch.
    void pressed(quint32 id);
};
