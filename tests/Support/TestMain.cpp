#include <QApplication>

#include <gtest/gtest.h>

// The entry point of tests registered as needing the display: clipboard, hot-key and window
// tests need a widget application on the X connection and an event loop that QTest::qWait and
// QSignalSpy::wait can spin. Pure tests use GuilessTestMain.cpp instead.
int main(int argc, char** argv)
{
    // A test binary does not sit beside the program; PDF previews use the renderer built with it.
    if (qEnvironmentVariableIsEmpty("VELLISENT_RENDERER"))
        qputenv("VELLISENT_RENDERER", VELLISENT_RENDERER_PATH);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
