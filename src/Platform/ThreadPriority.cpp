#include "Platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The niceness of a background worker: a tenth of the GUI thread's share when both run.
constexpr int kBackgroundNiceness = 10;

} // namespace

void ThreadPriority::yieldToInteractiveThreads()
{
    // Linux keeps a niceness per thread; a thread's id stands for it. Failing leaves the thread
    // as it was, which is only slower to give way.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, kBackgroundNiceness);
}
