#pragma once

#include <functional>

// Turns an exit the program did not choose into an orderly end.
//
// Qt's X11 plugin calls exit() from inside the event loop when the connection to the display
// breaks (a logout, a crashed X server). exit() destroys every static object while the
// program's worker threads run on: a preview decoding into the toolkit's caches, a keyring call,
// anything that outlives the call finds its objects freed under it. While a guard lives, an
// exit on the thread that made it first runs `finish` (what a quit must not lose: the history's
// pending writes, the settings) and then ends the process at once with status 1, without
// destroying anything.
//
// The destructors of the exiting thread's thread_local objects run before those of any static
// object; the guard keeps such an object on its thread. Exits on other threads are not
// guarded, and main's own return is not one: the guard is gone by then.
class AbruptExitGuard
{
public:
    explicit AbruptExitGuard(std::function<void()> finish);
    ~AbruptExitGuard();

    AbruptExitGuard(const AbruptExitGuard&) = delete;
    AbruptExitGuard& operator=(const AbruptExitGuard&) = delete;
};
