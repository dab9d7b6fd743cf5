#include <QApplication>

#include <gtest/gtest.h>

// Every test program gets a full widget application: clipboard, hot-key and window tests
// need the X connection and an event loop that QTest::qWait and QSignalSpy::wait can spin.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
