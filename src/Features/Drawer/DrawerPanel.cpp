#include "Features/Drawer/DrawerPanel.h"

#include "Platform/X11Display.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

// A request to the window manager about a mapped window (EWMH client message to the root).
void sendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
    xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i) {
        event.data.data32[i] = data[i];
    }
    xcb_send_event(connection, 0, root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

} // namespace

DrawerPanel::DrawerPanel(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("DrawerPanel"));
    setWindowTitle(QStringLiteral("Brevanta"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility, true);
    setFocusPolicy(Qt::StrongFocus);
}

void DrawerPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onEscape) {
            onEscape();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void DrawerPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The show event comes before the window is mapped, and a window manager ignores state
    // requests for unmapped windows; ask once the map has gone through.
    QPointer<DrawerPanel> self(this);
    auto attempts = std::make_shared<int>(0);
    auto* timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [self, timer, attempts] {
        if (!self || !self->isVisible()) {
            timer->deleteLater();
            return;
        }
        if (self->isMapped() || ++*attempts >= 50) {
            timer->stop();
            timer->deleteLater();
            self->applyWindowManagerState();
            if (self->onMapped) {
                self->onMapped();
            }
        }
    });
    timer->start();
}

bool DrawerPanel::isMapped() const
{
    xcb_connection_t* connection = X11Display::qtConnection();
    if (!connection || !windowHandle()) {
        return false;
    }
    auto* reply = xcb_get_window_attributes_reply(connection,
        xcb_get_window_attributes(connection, static_cast<xcb_window_t>(internalWinId())), nullptr);
    if (!reply) {
        return false;
    }
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

void DrawerPanel::applyWindowManagerState()
{
    xcb_connection_t* connection = X11Display::qtConnection();
    if (!connection || !windowHandle()) {
        return;
    }
    xcb_screen_t* screen = X11Display::screen(connection, X11Display::defaultScreenNumber());
    if (!screen) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const uint32_t allDesktops = 0xFFFFFFFF;

    // The property covers a window manager that reads it at map time; the messages cover one
    // that only listens to requests for mapped windows.
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    sendToWindowManager(connection, screen->root, window, desktop, { allDesktops, 2, 0, 0, 0 });
    constexpr uint32_t add = 1;
    constexpr uint32_t sourcePager = 2;
    sendToWindowManager(connection, screen->root, window, state,
        { add, atom(connection, "_NET_WM_STATE_STICKY"), atom(connection, "_NET_WM_STATE_ABOVE"),
            sourcePager, 0 });
    sendToWindowManager(connection, screen->root, window, state,
        { add, atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
            atom(connection, "_NET_WM_STATE_SKIP_PAGER"), sourcePager, 0 });
    xcb_flush(connection);
}
