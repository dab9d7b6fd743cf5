#include "Platform/X11KeystrokeSender.h"

#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"

#include <xcb/xtest.h>

namespace {

constexpr xcb_keysym_t KeysymV = 0x0076;
constexpr xcb_keysym_t KeysymControlL = 0xffe3;

} // namespace

X11KeystrokeSender::X11KeystrokeSender()
    : X11KeystrokeSender(X11Display::qtConnection())
{ }

X11KeystrokeSender::X11KeystrokeSender(xcb_connection_t* connection)
    : m_connection(connection)
{ }

void X11KeystrokeSender::sendPaste()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const X11Keyboard keyboard(m_connection);
    const xcb_keycode_t control
        = keyboard.keycodeForKeysym(KeysymControlL).value_or(FallbackControlKeycode);
    const xcb_keycode_t v = keyboard.keycodeForKeysym(KeysymV).value_or(FallbackVKeycode);

    const auto fake = [this](uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(m_connection, type, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    };
    fake(XCB_KEY_PRESS, control);
    fake(XCB_KEY_PRESS, v);
    fake(XCB_KEY_RELEASE, v);
    fake(XCB_KEY_RELEASE, control);
    xcb_flush(m_connection);
}
