#pragma once

#include "Platform/KeystrokeSender.h"
#include "Platform/PasteKeystroke.h"

#include <QString>

#include <optional>
#include <xcb/xcb.h>

// The paste keystroke through the XTest extension, as if typed on the keyboard: the X server
// delivers it to the window that has the keyboard focus, and the keystroke is the one that
// window's program pastes with (PasteKeystrokes).
class X11KeystrokeSender : public KeystrokeSender
{
public:
    // The key codes used when the keymap has no key for the keysym (the keys of a PC keyboard).
    static constexpr xcb_keycode_t FallbackVKeycode = 55;
    static constexpr xcb_keycode_t FallbackControlKeycode = 37;
    static constexpr xcb_keycode_t FallbackShiftKeycode = 50;
    static constexpr xcb_keycode_t FallbackAltKeycode = 64;
    static constexpr xcb_keycode_t FallbackInsertKeycode = 118;

    // On Qt's own X connection; without one (not on X11) sendPaste does nothing.
    X11KeystrokeSender();
    // On the given connection, which must outlive the sender.
    explicit X11KeystrokeSender(xcb_connection_t* connection);

    // Presses the modifiers, presses and releases the key, releases the modifiers. The keys are
    // looked up in the current keymap on every call, so a layout switched meanwhile is honoured,
    // and the window is looked at on every call too.
    void sendPaste() override;

    // The keystroke sendPaste would send now.
    PasteKeystroke keystrokeForFocusedWindow() const;

private:
    struct WindowClass
    {
        std::optional<QString> className;
        std::optional<QString> instanceName;
    };
    // WM_CLASS of the focused window's top-level (the focus may be on a child of it), else of
    // the window the window manager calls active; both absent when neither says.
    WindowClass focusedWindowClass() const;
    std::optional<WindowClass> classOfWindowOrAncestor(xcb_window_t window) const;
    xcb_window_t activeWindow() const;

    xcb_connection_t* m_connection = nullptr;
};
