/*
 * Watches one window through a separate X connection of the test's own. The constructor opens that
 * connection and selects StructureNotify on the window, so the server queues a ConfigureNotify for
 * each placement until placements() drains them. The queries first sync with the application's
 * connection and then ask the server directly. When any setup step fails, m_connection stays null:
 * isConnected() is false, placements() and screenImage() are empty, and geometry() is null.
 * snapshot() syncs before grabbing the server, because a grab would block the application's
 * connection.
 */
#include "Support/ServerWindowWatch.h"

#include "Platform/X11Display.h"

#include <algorithm>

ServerWindowWatch::ServerWindowWatch(quint32 window)
    : m_window(window)
{
    int screenNumber = 0;
    // A null display name means the DISPLAY variable. xcb_connect returns a connection object even
    // on failure, so it must still be disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_t* screen = X11Display::screen(connection, screenNumber);
    if (!screen) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screen->root;
    m_screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Event masks are kept per client, so selecting on our connection leaves the application's own
    // selection on this window as it was. A checked request with a round trip reports a bad window
    // id right here.
    const XcbError error(xcb_request_check(m_connection,
        xcb_change_window_attributes_checked(m_connection, m_window, XCB_CW_EVENT_MASK, &mask)));
    if (error) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

ServerWindowWatch::~ServerWindowWatch()
{
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

void ServerWindowWatch::syncWithApplication() const
{
    // A round trip on the application's connection: the server has handled every request it
    // sent before anything is asked on ours.
    if (xcb_connection_t* application = X11Display::qtConnection()) {
        const XcbReply<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(application, xcb_get_input_focus(application), nullptr));
    }
}

QList<QRect> ServerWindowWatch::placements()
{
    QList<QRect> result;
    if (!m_connection) {
        return result;
    }
    syncWithApplication();
    // A round trip on ours: every event those requests caused has reached us.
    const XcbReply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // Only events already queued are taken. The two round trips above guarantee that every event
    // caused so far is among them.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
        const XcbReply<xcb_generic_event_t> event(raw);
        // Masking off the high bit also keeps the ConfigureNotify events that other clients sent
        // with SendEvent, such as the window manager's.
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(raw);
            if (configure->window == m_window) {
                result << QRect(configure->x, configure->y, configure->width, configure->height);
            }
        }
    }
    return result;
}

QRect ServerWindowWatch::geometry() const
{
    syncWithApplication();
    return queryGeometry();
}

bool ServerWindowWatch::isViewable() const
{
    syncWithApplication();
    return queryViewable();
}

QRect ServerWindowWatch::queryGeometry() const
{
    if (!m_connection) {
        return {};
    }
    // get_geometry gives the position within the parent, which may be a window-manager frame.
    // Translating the window's origin to the root gives the position on screen.
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_window), nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0), nullptr));
    if (!geometry || !position) {
        return {};
    }
    return QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
}

bool ServerWindowWatch::queryViewable() const
{
    if (!m_connection) {
        return false;
    }
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QImage ServerWindowWatch::screenImage(const QRect& area) const
{
    // With no connection, m_screen is an empty rectangle, so clipped is empty too.
    const QRect clipped = area.intersected(m_screen);
    if (!m_connection || clipped.isEmpty()) {
        return {};
    }
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
            static_cast<int16_t>(clipped.x()), static_cast<int16_t>(clipped.y()),
            static_cast<uint16_t>(clipped.width()), static_cast<uint16_t>(clipped.height()), ~0u),
        nullptr));
    const int stride = clipped.width() * 4;
    // A shorter data length than width × 4 × height would make the QImage read past the reply's
    // buffer. Other depths have a different pixel layout.
    if (!reply || reply->depth != 24
        || xcb_get_image_data_length(reply.get()) < stride * clipped.height()) {
        return {};
    }
    // A 24-bit screen sends four bytes a pixel, blue first: the layout of RGB32.
    const QImage view(xcb_get_image_data(reply.get()), clipped.width(), clipped.height(), stride,
        QImage::Format_RGB32);
    // The QImage only wraps the reply's bytes, so the deep copy lets the image outlive the reply.
    return view.copy();
}

ServerWindowWatch::Snapshot ServerWindowWatch::snapshot() const
{
    Snapshot result;
    if (!m_connection) {
        return result;
    }
    // Not while the server is grabbed: the application's connection would wait for it.
    syncWithApplication();
    xcb_grab_server(m_connection);
    // These use the query methods, which do not sync with the application. If the window is not
    // viewable, the snapshot is left empty.
    if (queryViewable()) {
        result.geometry = queryGeometry();
        const QRect visible = result.geometry.intersected(m_screen);
        // For example, geometry.x() = -30 clips to visible.x() = 0, giving firstColumn 30.
        result.firstColumn = visible.x() - result.geometry.x();
        result.visible = screenImage(visible);
    }
    xcb_ungrab_server(m_connection);
    // The ungrab request sits in xcb's buffer until it is flushed. Until then the server stays
    // grabbed.
    xcb_flush(m_connection);
    return result;
}
