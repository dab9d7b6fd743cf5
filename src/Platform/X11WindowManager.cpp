#include "Platform/X11WindowManager.h"

#include "Platform/X11Display.h"

#include <QByteArray>

X11WindowManager::X11WindowManager()
    : m_connection(X11Display::qtConnection())
    , m_screenNumber(X11Display::defaultScreenNumber())
{ }

bool X11WindowManager::hasCompositor() const
{
    if (!m_connection) {
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    // Only if it exists: a selection nobody ever named has no owner either.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11WindowManager::isViewable(quint32 windowId) const
{
    if (!m_connection || windowId == XCB_WINDOW_NONE) {
        return false;
    }
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, windowId), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11WindowManager::focusWindow(quint32 windowId)
{
    if (!isViewable(windowId)) {
        return false;
    }
    // The current time, not the last event's: a window manager may have moved the keyboard
    // after the last event this program saw, and a focus request older than that is ignored.
    // Unmapping the window gives the keyboard back to the root, where the window manager
    // picks it up again.
    const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, windowId, XCB_CURRENT_TIME);
    const XcbError error(xcb_request_check(m_connection, cookie));
    return !error;
}

std::optional<quint32> X11WindowManager::focusedWindow() const
{
    if (!m_connection) {
        return std::nullopt;
    }
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return std::nullopt;
    }
    return focus->focus;
}
