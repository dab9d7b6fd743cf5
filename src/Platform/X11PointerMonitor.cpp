/*
 * Reports pointer button presses made anywhere on the screen, using XInput 2 raw events on a
 * private X connection. start() connects, requires XInput 2.2, selects raw button presses on the
 * root window for all master devices, and then gives the connection's socket to a notifier. stop()
 * reverses this, and the destructor calls it. Each time the socket is readable, readEvents()
 * drains the pending events and handleEvent() keeps only real button presses. For each one it asks
 * the server where the pointer is before emitting buttonPressed.
 */
#include "Platform/X11PointerMonitor.h"

#include "Platform/X11Display.h"

#include <cstdlib>
#include <memory>
#include <xcb/xinput.h>

namespace {

// Buttons 4 and 5 scroll vertically, 6 and 7 horizontally.
bool isWheelButton(uint32_t button)
{
    return button >= 4 && button <= 7;
}

} // namespace

X11PointerMonitor::X11PointerMonitor(QObject* parent)
    : PointerMonitor(parent)
{ }

X11PointerMonitor::~X11PointerMonitor()
{
    stop();
}

bool X11PointerMonitor::start()
{
    // A second start while already running keeps the existing connection and reports success.
    if (m_connection)
        return true;

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect hands back a connection object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // Every later failure returns through this lambda, so the new connection is closed before
    // start() returns false.
    const auto disconnect = [&] {
        xcb_disconnect(connection);
        return false;
    };

    const xcb_query_extension_reply_t* extension
        = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return disconnect();
    // Raw events need XInput 2.0; 2.2 makes them arrive while another client grabs the pointer.
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return disconnect();

    xcb_screen_t* screen = X11Display::screen(connection, screenNumber);
    if (!screen)
        return disconnect();

    // The request expects the mask words to follow the header in memory; the single 32-bit word
    // (mask_len 1) carries the raw button press bit.
    struct
    {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection {};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    // The checked form makes a refused selection show up here instead of as an error event later.
    XcbError error(xcb_request_check(connection,
        xcb_input_xi_select_events_checked(connection, screen->root, 1, &selection.head)));
    if (error)
        return disconnect();

    // Members are set only after every step has succeeded, so a failed start leaves the monitor
    // stopped.
    m_connection = connection;
    m_root = screen->root;
    m_xinputOpcode = extension->major_opcode;
    m_notifier
        = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11PointerMonitor::readEvents);
    return true;
}

void X11PointerMonitor::stop()
{
    if (!m_connection)
        return;
    delete m_notifier;
    // Closing the connection ends the selection with it.
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_root = XCB_WINDOW_NONE;
}

void X11PointerMonitor::readEvents()
{
    // A receiver of buttonPressed may call stop(), so the connection is checked again before each
    // poll.
    while (m_connection) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        handleEvent(event.get());
    }
    // A broken connection delivers nothing more; stopping drops the notifier and makes isRunning()
    // false.
    if (m_connection && xcb_connection_has_error(m_connection))
        stop();
}

void X11PointerMonitor::handleEvent(const xcb_generic_event_t* event)
{
    // The top bit marks events sent by other clients, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_xinputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return;
    const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    const uint32_t button = press->detail;
    // Detail 0 and wheel steps are dropped: detail 5, for example, is a scroll and produces no
    // signal.
    if (button == 0 || isWheelButton(button))
        return;
    // Raw events carry no position; the pointer has not moved far in the moment since.
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!pointer)
        return;
    Q_EMIT buttonPressed(int(button), QPoint(pointer->root_x, pointer->root_y));
}
