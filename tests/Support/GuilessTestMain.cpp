#include <QCoreApplication>

#include <gtest/gtest.h>

// The entry point of pure tests: no widgets, no window system. A test built on it that reaches
// for the X server or a widget fails, which keeps the pure ones honest; an event loop is still
// there for queued signals, threads' results and QTest::qWaitFor.
int main(int argc, char** argv)
{
    // A test binary does not sit beside the program; pictures and PDFs go to the renderer built
    // with it.
    if (qEnvironmentVariableIsEmpty("VELLISENT_RENDERER"))
        qputenv("VELLISENT_RENDERER", VELLISENT_RENDERER_PATH);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
