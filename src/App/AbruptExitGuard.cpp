#include "App/AbruptExitGuard.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// On the guarded thread; an exit() there destroys it before any static object.
struct ExitWatch
{
    std::function<void()> finish;

    ~ExitWatch()
    {
        if (!finish) {
            return;
        }
        const std::function<void()> run = std::exchange(finish, {});
        run();
        std::fflush(nullptr);
        std::_Exit(1);
    }
};

thread_local ExitWatch watch;

} // namespace

AbruptExitGuard::AbruptExitGuard(std::function<void()> finish)
{
    watch.finish = std::move(finish);
}

AbruptExitGuard::~AbruptExitGuard()
{
    watch.finish = nullptr;
}
