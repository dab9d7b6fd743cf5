#include "Platform/ProcessMemory.h"

#include <QApplication>

#include <benchmark/benchmark.h>

// Every benchmark program gets a widget application, as the program itself has. Without a
// display the benchmarks that need none (parsing, storage) still run on the offscreen platform.
int main(int argc, char** argv)
{
    // The heap as the program sets it up, for the memory and stall figures to be the program's.
    ProcessMemory::returnLargeBlocksWhenFreed();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test binary does not sit beside the program; PDF previews use the renderer built with it.
    if (qEnvironmentVariableIsEmpty("VELLISENT_RENDERER"))
        qputenv("VELLISENT_RENDERER", VELLISENT_RENDERER_PATH);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
