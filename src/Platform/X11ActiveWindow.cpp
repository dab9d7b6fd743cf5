/*
 * Asks the X server, over the Qt xcb connection and the EWMH atoms, which window is active and
 * what its WM_CLASS names, and asks the window manager to activate a window. The constructor
 * interns the EWMH atoms once. The queries then check m_ewmhReady or the connection and answer
 * empty on any failed request. activateWindow sends a _NET_ACTIVE_WINDOW client message to the
 * root window.
 */
#include "Platform/X11ActiveWindow.h"

#include "Platform/X11Display.h"

#include <cstdlib>
#include <memory>
#include <xcb/xcb_icccm.h>

namespace {

// Null, empty and whitespace-only strings become absent; for example "  app " gives "app" and "  "
// gives nothing.
std::optional<QString> nonEmpty(const char* text)
{
    if (!text)
        return std::nullopt;
    const QString value = QString::fromUtf8(text).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

X11ActiveWindow::X11ActiveWindow()
    : m_connection(X11Display::qtConnection())
    , m_screenNumber(X11Display::defaultScreenNumber())
{
    if (!m_connection)
        return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_connection, &m_ewmh);
    // A missing cookie array or a failed reply leaves the EWMH queries switched off; they then
    // answer nothing.
    m_ewmhReady = cookies && xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr);
    // An out-of-range screen number falls back to 0, so screens[m_screenNumber] stays within the
    // array.
    if (m_screenNumber >= m_ewmh.nb_screens)
        m_screenNumber = 0;
}

X11ActiveWindow::~X11ActiveWindow()
{
    if (m_ewmhReady)
        xcb_ewmh_connection_wipe(&m_ewmh);
}

std::optional<quint32> X11ActiveWindow::activeWindowId() const
{
    if (!m_ewmhReady)
        return std::nullopt;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The xcb_ewmh functions take a non-const connection, even though nothing here changes it.
    auto cookie
        = xcb_ewmh_get_active_window(const_cast<xcb_ewmh_connection_t*>(&m_ewmh), m_screenNumber);
    if (!xcb_ewmh_get_active_window_reply(
            const_cast<xcb_ewmh_connection_t*>(&m_ewmh), cookie, &window, nullptr))
        return std::nullopt;
    // The property holds None when no window is active.
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    return window;
}

ActiveApplication X11ActiveWindow::activeApplication() const
{
    const std::optional<quint32> window = activeWindowId();
    if (!window)
        return {};
    return applicationOfWindow(*window);
}

ActiveApplication X11ActiveWindow::applicationOfWindow(quint32 windowId) const
{
    // Needs only the connection, not the EWMH atoms.
    if (!m_connection || windowId == XCB_WINDOW_NONE)
        return {};
    return windowClassOf(m_connection, windowId).value_or(ActiveApplication {});
}

std::optional<ActiveApplication> X11ActiveWindow::windowClassOf(
    xcb_connection_t* connection, quint32 windowId)
{
    xcb_icccm_get_wm_class_reply_t wmClass;
    if (!xcb_icccm_get_wm_class_reply(
            connection, xcb_icccm_get_wm_class(connection, windowId), &wmClass, nullptr))
        return std::nullopt;
    // The library terminates both strings inside the property value it returns.
    ActiveApplication app;
    // The instance part becomes the identifier and the class part the name.
    app.identifier = nonEmpty(wmClass.instance_name);
    app.name = nonEmpty(wmClass.class_name);
    // Both strings have been copied into QStrings, so the reply can be freed.
    xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    return app;
}

bool X11ActiveWindow::activateWindow(quint32 windowId)
{
    if (!m_ewmhReady || windowId == XCB_WINDOW_NONE)
        return false;
    // SendEvent does not fail for a window that does not exist, so ask about it first.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, windowId), nullptr));
    if (!attributes)
        return false;
    // The active window is reported as the requester's current one, or None when it is unknown.
    const xcb_window_t current = activeWindowId().value_or(XCB_WINDOW_NONE);
    xcb_screen_t* screen = m_ewmh.screens[m_screenNumber];
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windowId;
    event.type = m_ewmh._NET_ACTIVE_WINDOW;
    // The source is declared as neither an application nor a pager, with the current server time.
    event.data.data32[0] = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = current;
    // The checked send lets xcb_request_check report an X error. The redirect and notify masks are
    // the ones EWMH uses for messages to the root window.
    auto cookie = xcb_send_event_checked(m_connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    XcbError error(xcb_request_check(m_connection, cookie));
    // True means the server accepted the request, not that the window manager has activated the
    // window.
    return !error;
}
