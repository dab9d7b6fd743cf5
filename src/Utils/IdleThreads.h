#pragma once

#include <chrono>

// How long a thread of the program's own may sit without work before it ends. A program that
// waits in the tray most of the day should hold no thread it is not using, while a burst of
// work (typing a search, moving through previews, copying) should not pay for a thread's start
// at every step. Starting a thread again costs tens of microseconds.
namespace IdleThreads {

inline constexpr std::chrono::milliseconds expiry { 5000 };

} // namespace IdleThreads
