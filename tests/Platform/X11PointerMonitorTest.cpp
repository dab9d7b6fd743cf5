#include "Platform/X11PointerMonitor.h"

#include "Platform/X11Display.h"
#include "Support/HelperWindow.h"
#include "Support/RunUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <xcb/xtest.h>

namespace {

// Moves the pointer and presses and releases a button, as a mouse would.
void click(int button, QPoint at)
{
    xcb_connection_t* connection = X11Display::qtConnection();
    xcb_screen_t* screen = X11Display::screen(connection, X11Display::defaultScreenNumber());
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
        int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(
        connection, XCB_BUTTON_PRESS, uint8_t(button), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME,
        XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(connection);
}

// Clicks `button` where the pointer already is (a press is reported where the pointer is when
// it is handled) and waits for a press of that button among those from index `from` on: every
// press the input before it caused is reported by then, with no guess at how late one could come.
bool markerReported(QSignalSpy& presses, int button, QPoint at, qsizetype from)
{
    click(button, at);
    return runUntil(
        [&] {
            for (qsizetype i = from; i < presses.count(); ++i) {
                if (presses.at(i).at(0).toInt() == button)
                    return true;
            }
            return false;
        },
        30000);
}

class X11PointerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(m_helper.waitUntilReady(), 0u); }

    HelperWindow m_helper { { QStringLiteral("--geometry"), QStringLiteral("200,200,400,200") } };
};

} // namespace

TEST_F(X11PointerMonitorTest, ReportsButtonPressesInOtherApplicationsButNotTheWheel)
{
    X11PointerMonitor monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    QSignalSpy presses(&monitor, &PointerMonitor::buttonPressed);

    const QPoint inHelper(300, 260);
    const QPoint onDesktop(1500, 900);
    click(4, inHelper);
    click(5, inHelper);
    click(6, onDesktop);
    click(7, onDesktop);
    click(1, inHelper);
    ASSERT_TRUE(presses.wait(30000));
    click(3, onDesktop);
    click(2, onDesktop);
    ASSERT_TRUE(markerReported(presses, 1, onDesktop, 1));

    ASSERT_EQ(presses.count(), 4);
    EXPECT_EQ(presses.at(0).at(0).toInt(), 1);
    EXPECT_EQ(presses.at(0).at(1).toPoint(), inHelper);
    EXPECT_EQ(presses.at(1).at(0).toInt(), 3);
    EXPECT_EQ(presses.at(1).at(1).toPoint(), onDesktop);
    EXPECT_EQ(presses.at(2).at(0).toInt(), 2);
}

TEST_F(X11PointerMonitorTest, ReportsNothingOnceStoppedAndAgainAfterRestart)
{
    X11PointerMonitor monitor;
    QSignalSpy presses(&monitor, &PointerMonitor::buttonPressed);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(monitor.start());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    click(1, QPoint(300, 260));

    // Only the clicks after the restart, each once.
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(markerReported(presses, 1, QPoint(320, 270), 0));
    ASSERT_TRUE(markerReported(presses, 3, QPoint(320, 270), 0));
    ASSERT_EQ(presses.count(), 2);
    EXPECT_EQ(presses.at(0).at(0).toInt(), 1);
    EXPECT_EQ(presses.at(0).at(1).toPoint(), QPoint(320, 270));
    EXPECT_EQ(presses.at(1).at(0).toInt(), 3);
}
