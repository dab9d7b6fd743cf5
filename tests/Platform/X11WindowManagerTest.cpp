/*
 * Checks the two things X11WindowManager reads from the X server: whether a compositing manager is
 * running and whether a window can be shown and given the keyboard. The compositor test plays the
 * part of a compositor itself: it owns the per-screen manager selection from a hidden window, then
 * gives it up by destroying that window. The focus test uses a toolkit window that bypasses the
 * window manager, so only X11WindowManager can map-check and focus it. The toolkit's event loop is
 * run while the tests wait for the server to catch up.
 */
#include "Platform/X11WindowManager.h"

#include "Platform/X11Display.h"
#include "Support/RunUntil.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Every X request in these tests goes through this one connection, so the test's requests and the
// manager's queries reach the server in one order.
xcb_connection_t* connection()
{
    return X11Display::qtConnection();
}

TEST(X11WindowManagerTest, CompositingIsSeenOnlyWhileTheManagerSelectionIsOwned)
{
    ASSERT_NE(connection(), nullptr);
    // The first check expects the display under test to have no compositing manager running yet.
    X11WindowManager manager;
    EXPECT_FALSE(manager.hasCompositor());

    // Stand in for a compositing manager by owning its selection from a window of our own.
    xcb_screen_t* screen = X11Display::screen(connection(), X11Display::defaultScreenNumber());
    ASSERT_NE(screen, nullptr);
    // A 1x1 input-only window at 0,0 that is never mapped; it exists only to own the selection.
    const xcb_window_t window = xcb_generate_id(connection());
    xcb_create_window(connection(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // The selection name carries the screen number, so screen 0 gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Display::defaultScreenNumber());
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection(),
        xcb_intern_atom(connection(), 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr));
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(connection(), window, atom->atom, XCB_CURRENT_TIME);
    // Flushing sends the ownership request before the manager's query is made.
    xcb_flush(connection());
    EXPECT_TRUE(manager.hasCompositor());

    // The X server drops a selection when its owner window is destroyed, so the manager should
    // stop seeing a compositor.
    xcb_destroy_window(connection(), window);
    xcb_flush(connection());
    EXPECT_FALSE(manager.hasCompositor());
}

TEST(X11WindowManagerTest, AWindowOutsideTheWindowManagerTakesTheKeyboardOnlyWhileMapped)
{
    X11WindowManager manager;
    // The bypass hint makes the toolkit create an override-redirect window, which no window
    // manager maps or focuses for us.
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(50, 50, 200, 100);
    // winId() creates the native window without showing it, so the id is valid while the window is
    // still unmapped.
    window.winId();
    const auto id = static_cast<quint32>(window.winId());
    EXPECT_FALSE(manager.isViewable(id));
    EXPECT_FALSE(manager.focusWindow(id));
    // Id 0 names no window and is never viewable.
    EXPECT_FALSE(manager.isViewable(0));

    window.show();
    // Mapping is asynchronous, so the loop is polled for up to 5000 ms before viewability is
    // checked.
    ASSERT_TRUE(runUntil([&] { return manager.isViewable(id); }, 5000));
    ASSERT_TRUE(manager.focusWindow(id));
    EXPECT_EQ(manager.focusedWindow(), id);
    // The toolkit hears of it as well: key presses go to this window.
    ASSERT_TRUE(runUntil([&] { return window.isActiveWindow(); }, 5000));

    // Once unmapped, the window may no longer be focused.
    window.hide();
    ASSERT_TRUE(runUntil([&] { return !manager.isViewable(id); }, 5000));
    EXPECT_FALSE(manager.focusWindow(id));
}

} // namespace
