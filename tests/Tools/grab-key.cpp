// Another X client holding a passive key grab on the root window, for tests that need a
// combination to be taken already.
//
//   grab-key KEY MODIFIERS
//
// KEY is an XKB key name ("AB04" is the V position) or a decimal X key code; MODIFIERS is "none"
// or a "+"-separated list of shift, control, alt, super, lock, numlock (the Alt, Super and
// Num Lock bits as this server's keymap assigns them) or a decimal X modifier mask. Exactly that
// combination is grabbed. Prints "ready" once the grab is held, or "failed <X error code>" and
// exits 1 when the server refuses it. Holds the grab until killed.

#include "Platform/X11Keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

bool parseNumber(const std::string& text, unsigned long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: grab-key KEY MODIFIERS\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "grab-key: cannot connect to the X server\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    X11Keyboard keyboard(connection);
    unsigned long number = 0;
    xcb_keycode_t keycode = 0;
    const std::string key = argv[1];
    if (parseNumber(key, number) && number >= 8 && number <= 255) {
        keycode = xcb_keycode_t(number);
    } else if (auto code = keyboard.keycodeForXkbName(key)) {
        keycode = *code;
    } else {
        std::fprintf(stderr, "grab-key: unknown key %s\n", argv[1]);
        return 2;
    }

    uint16_t modifiers = 0;
    const std::string list = argv[2];
    if (parseNumber(list, number)) {
        modifiers = uint16_t(number);
    } else if (list != "none") {
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find('+', start), list.size());
            const std::string name = list.substr(start, end - start);
            uint16_t bit = 0;
            if (name == "shift")
                bit = XCB_MOD_MASK_SHIFT;
            else if (name == "control")
                bit = XCB_MOD_MASK_CONTROL;
            else if (name == "lock")
                bit = XCB_MOD_MASK_LOCK;
            else if (name == "alt")
                bit = keyboard.altMask();
            else if (name == "super")
                bit = keyboard.superMask();
            else if (name == "numlock")
                bit = keyboard.numLockMask();
            if (!bit) {
                std::fprintf(stderr, "grab-key: unknown or unmapped modifier %s\n", name.c_str());
                return 2;
            }
            modifiers |= bit;
            start = end + 1;
        }
    }

    xcb_generic_error_t* error = xcb_request_check(connection,
        xcb_grab_key_checked(
            connection, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
        std::printf("failed %d\n", error->error_code);
        std::fflush(stdout);
        std::free(error);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection))
        std::free(event);
    xcb_disconnect(connection);
    return 0;
}
