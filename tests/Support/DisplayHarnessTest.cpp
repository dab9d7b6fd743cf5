#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

// The X11 tests rely on the wrapper's private server, window manager and session bus; when
// one of them is missing they fail in confusing ways, so check the harness itself first.
TEST(DisplayHarness, ProvidesXServerWindowManagerAndSessionBus)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));

    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
    ASSERT_TRUE(xprop.waitForFinished(5000));
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("window id"));
}
