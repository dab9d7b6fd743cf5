#include "Platform/X11ActiveWindow.h"

#include "Platform/X11Display.h"
#include "Support/HelperWindow.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(X11ActiveWindow, ReportsTheApplicationTheWindowManagerActivated)
{
    X11ActiveWindow active;
    HelperWindow editor({ QStringLiteral("--class"), QStringLiteral("Editor"),
        QStringLiteral("--instance"), QStringLiteral("editor-app") });
    const quint32 editorId = editor.waitUntilReady();
    ASSERT_NE(editorId, 0u);
    HelperWindow viewer({ QStringLiteral("--class"), QStringLiteral("Viewer"),
        QStringLiteral("--instance"), QStringLiteral("viewer-app") });
    const quint32 viewerId = viewer.waitUntilReady();
    ASSERT_NE(viewerId, 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return active.activeWindowId() == viewerId; }, 5000));

    ASSERT_TRUE(active.activateWindow(editorId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return active.activeWindowId() == editorId; }, 5000));
    const ActiveApplication app = active.activeApplication();
    EXPECT_EQ(app.name, QStringLiteral("Editor"));
    EXPECT_EQ(app.identifier, QStringLiteral("editor-app"));

    ASSERT_TRUE(active.activateWindow(viewerId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return active.activeWindowId() == viewerId; }, 5000));
    EXPECT_EQ(active.activeApplication().name, QStringLiteral("Viewer"));
}

TEST(X11ActiveWindow, NothingIsActiveWhenTheWindowManagerSaysNothing)
{
    X11ActiveWindow active;
    xcb_connection_t* connection = X11Display::qtConnection();
    ASSERT_NE(connection, nullptr);
    xcb_screen_t* screen = X11Display::screen(connection, X11Display::defaultScreenNumber());
    ASSERT_NE(screen, nullptr);
    const QByteArray name("_NET_ACTIVE_WINDOW");
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    ASSERT_TRUE(atom);

    // Openbox keeps the property at None while no client has the focus; removing it stands for
    // a desktop without a window manager.
    xcb_delete_property(connection, screen->root, atom->atom);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    EXPECT_EQ(active.activeWindowId(), std::nullopt);
    const ActiveApplication app = active.activeApplication();
    EXPECT_EQ(app.name, std::nullopt);
    EXPECT_EQ(app.identifier, std::nullopt);
}

TEST(X11ActiveWindow, RefusesToActivateAWindowThatDoesNotExist)
{
    X11ActiveWindow active;
    EXPECT_FALSE(active.activateWindow(0));
    EXPECT_FALSE(active.activateWindow(0x3fffffff));
}
