#pragma once

#include "Platform/KeystrokeSender.h"

#include <optional>
#include <xcb/xcb.h>

// Ctrl+V through the XTest extension, as if typed on the keyboard: the X server delivers it to
// the window that has the keyboard focus.
class X11KeystrokeSender : public KeystrokeSender
{
public:
    // The key code used when the keymap has no key for the keysym v (V on a PC keyboard).
    static constexpr xcb_keycode_t FallbackVKeycode = 55;
    static constexpr xcb_keycode_t FallbackControlKeycode = 37;

    // On Qt's own X connection; without one (not on X11) sendPaste does nothing.
    X11KeystrokeSender();
    // On the given connection, which must outlive the sender.
    explicit X11KeystrokeSender(xcb_connection_t* connection);

    // Press Control, press V, release V, release Control; the keys are looked up in the current
    // keymap on every call, so a layout switched meanwhile is honoured.
    void sendPaste() override;

private:
    xcb_connection_t* m_connection = nullptr;
};
