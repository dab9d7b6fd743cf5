#pragma once

#include "Platform/PhysicalKeyboard.h"

#include <memory>

class X11Keyboard;

// Physical keys on the X server the application's windows live on, read through Qt's own
// connection. The keymap is read on first use, not at start-up; without the xcb platform there
// is no keyboard and no key is found.
class X11PhysicalKeyboard : public PhysicalKeyboard
{
public:
    X11PhysicalKeyboard();
    ~X11PhysicalKeyboard() override;

    const KeyCodeEntry* key(quint32 nativeScanCode) override;
    quint32 modifierFlags(quint32 nativeModifiers) override;
    void reload() override;

    // The stored modifier mask for an X key-event state: Super gives Command, Alt gives Option,
    // Control and Shift themselves; Lock, Num Lock and the rest are dropped.
    static quint32 appModifiers(quint32 xState, quint16 superMask, quint16 altMask);

private:
    X11Keyboard* keyboard();

    std::unique_ptr<X11Keyboard> m_keyboard;
    bool m_triedKeyboard = false;
};
