/*
 * Keeps one process-wide atomic flag that any thread may set and read.
 */
#include "Utils/ProcessEnd.h"

#include <atomic>

namespace {

std::atomic<bool> leftRunning = false;

} // namespace

void ProcessEnd::noteThreadLeftRunning()
{
    leftRunning.store(true);
}

bool ProcessEnd::threadsLeftRunning()
{
    return leftRunning.load();
}
