#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

// The benchmarks' own waiting, and the figures they report of their runs: the mean beside the
// worst.

// Spins the event loop until done() or the timeout, and says whether done() came true; the
// benchmark's own waiting, not the program's.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Spins the event loop for `milliseconds`.
inline void spinFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

inline double meanOf(const std::vector<double>& runs)
{
    return runs.empty() ? 0 : std::accumulate(runs.begin(), runs.end(), 0.0) / double(runs.size());
}

inline double worstOf(const std::vector<double>& runs)
{
    return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
}
