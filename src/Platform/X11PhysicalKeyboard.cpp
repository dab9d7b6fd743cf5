#include "Platform/X11PhysicalKeyboard.h"

#include "Models/AppShortcut.h"
#include "Models/KeyCodeTable.h"
#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"

X11PhysicalKeyboard::X11PhysicalKeyboard() = default;

X11PhysicalKeyboard::~X11PhysicalKeyboard() = default;

X11Keyboard* X11PhysicalKeyboard::keyboard()
{
    if (!m_triedKeyboard) {
        m_triedKeyboard = true;
        if (xcb_connection_t* connection = X11Display::qtConnection()) {
            m_keyboard = std::make_unique<X11Keyboard>(connection);
        }
    }
    return m_keyboard.get();
}

const KeyCodeEntry* X11PhysicalKeyboard::key(quint32 nativeScanCode)
{
    X11Keyboard* x11 = keyboard();
    if (!x11) {
        return nullptr;
    }
    const auto name = x11->xkbNameForKeycode(xcb_keycode_t(nativeScanCode));
    return name ? KeyCodeTable::forXkbName(*name) : nullptr;
}

quint32 X11PhysicalKeyboard::modifierFlags(quint32 nativeModifiers)
{
    X11Keyboard* x11 = keyboard();
    return x11 ? appModifiers(nativeModifiers, x11->superMask(), x11->altMask()) : 0;
}

void X11PhysicalKeyboard::reload()
{
    // A keyboard made just now has read the keymap already.
    const bool fresh = !m_triedKeyboard;
    if (X11Keyboard* x11 = keyboard(); x11 && !fresh) {
        x11->reload();
    }
}

quint32 X11PhysicalKeyboard::appModifiers(quint32 xState, quint16 superMask, quint16 altMask)
{
    quint32 flags = 0;
    if (superMask && (xState & superMask)) {
        flags |= AppShortcut::commandModifier;
    }
    if (xState & XCB_MOD_MASK_SHIFT) {
        flags |= AppShortcut::shiftModifier;
    }
    if (altMask && (xState & altMask)) {
        flags |= AppShortcut::optionModifier;
    }
    if (xState & XCB_MOD_MASK_CONTROL) {
        flags |= AppShortcut::controlModifier;
    }
    return flags;
}
