#pragma once

#include "Platform/X11Display.h"
#include "Support/RunUntil.h"

#include <QByteArray>

#include <xcb/xcb.h>

// Waits until the window manager has handled what the server told it so far. It is asked for
// the frame a new window would get (_NET_REQUEST_FRAME_EXTENTS) and answers in turn, after the
// events that came before: a drawer's unmap and the keyboard's fall back to the root, handled
// late on a busy machine, would otherwise move the keyboard after the test's next step.
inline bool windowManagerCaughtUp(int timeoutMs = 30000)
{
    xcb_connection_t* connection = X11Display::qtConnection();
    xcb_screen_t* screen
        = connection ? X11Display::screen(connection, X11Display::defaultScreenNumber()) : nullptr;
    if (!screen)
        return false;
    const auto atom = [connection](const QByteArray& name) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t ask {};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window;
    ask.type = request;
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&ask));
    xcb_flush(connection);
    const bool answered = runUntil(
        [&] {
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
                xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
                nullptr));
            return reply && reply->type != XCB_ATOM_NONE;
        },
        timeoutMs);
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return answered;
}
