#include "Platform/X11KeystrokeSender.h"

#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"

#include <vector>
#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

namespace {

constexpr xcb_keysym_t KeysymV = 0x0076;
constexpr xcb_keysym_t KeysymInsert = 0xff63;
constexpr xcb_keysym_t KeysymShiftL = 0xffe1;
constexpr xcb_keysym_t KeysymControlL = 0xffe3;
constexpr xcb_keysym_t KeysymAltL = 0xffe9;

// A focus chain deeper than this is not a real program's.
constexpr int kMaxAncestors = 32;

} // namespace

X11KeystrokeSender::X11KeystrokeSender()
    : X11KeystrokeSender(X11Display::qtConnection())
{ }

X11KeystrokeSender::X11KeystrokeSender(xcb_connection_t* connection)
    : m_connection(connection)
{ }

std::optional<X11KeystrokeSender::WindowClass> X11KeystrokeSender::classOfWindowOrAncestor(
    xcb_window_t window) const
{
    for (int depth = 0; depth < kMaxAncestors && window != XCB_WINDOW_NONE; ++depth) {
        if (const auto found = X11ActiveWindow::windowClassOf(m_connection, window))
            return WindowClass { found->name, found->identifier };
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree || tree->parent == tree->root)
            return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

xcb_window_t X11KeystrokeSender::activeWindow() const
{
    xcb_screen_t* screen = X11Display::screen(m_connection, X11Display::defaultScreenNumber());
    if (!screen)
        return XCB_WINDOW_NONE;
    static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!property || xcb_get_property_value_length(property.get()) < int(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
}

X11KeystrokeSender::WindowClass X11KeystrokeSender::focusedWindowClass() const
{
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // PointerRoot (1) and None leave the keystroke to the window under the pointer or to no
    // one; the active window is then the best guess.
    if (focus && focus->focus != XCB_WINDOW_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (const std::optional<WindowClass> found = classOfWindowOrAncestor(focus->focus))
            return *found;
    }
    return classOfWindowOrAncestor(activeWindow()).value_or(WindowClass {});
}

PasteKeystroke X11KeystrokeSender::keystrokeForFocusedWindow() const
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return PasteKeystroke::controlV;
    const WindowClass windowClass = focusedWindowClass();
    return PasteKeystrokes::forWindowClass(windowClass.className, windowClass.instanceName);
}

void X11KeystrokeSender::sendPaste()
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const PasteKeystroke keystroke = keystrokeForFocusedWindow();
    const X11Keyboard keyboard(m_connection);
    const auto key = [&](xcb_keysym_t keysym, xcb_keycode_t fallback) {
        return keyboard.keycodeForKeysym(keysym).value_or(fallback);
    };

    std::vector<xcb_keycode_t> modifiers;
    xcb_keycode_t main = 0;
    switch (keystroke) {
    case PasteKeystroke::controlV:
        modifiers = { key(KeysymControlL, FallbackControlKeycode) };
        main = key(KeysymV, FallbackVKeycode);
        break;
    case PasteKeystroke::controlShiftV:
        modifiers = { key(KeysymControlL, FallbackControlKeycode),
            key(KeysymShiftL, FallbackShiftKeycode) };
        main = key(KeysymV, FallbackVKeycode);
        break;
    case PasteKeystroke::controlAltV:
        modifiers
            = { key(KeysymControlL, FallbackControlKeycode), key(KeysymAltL, FallbackAltKeycode) };
        main = key(KeysymV, FallbackVKeycode);
        break;
    case PasteKeystroke::shiftInsert:
        modifiers = { key(KeysymShiftL, FallbackShiftKeycode) };
        main = key(KeysymInsert, FallbackInsertKeycode);
        break;
    }

    const auto fake = [this](uint8_t type, xcb_keycode_t code) {
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    };
    for (const xcb_keycode_t modifier : modifiers)
        fake(XCB_KEY_PRESS, modifier);
    fake(XCB_KEY_PRESS, main);
    fake(XCB_KEY_RELEASE, main);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        fake(XCB_KEY_RELEASE, *modifier);
    xcb_flush(m_connection);
}
