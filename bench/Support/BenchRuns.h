#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

// The benchmarks' own waiting, and the figures they report of their runs: the mean beside the
// worst.

// Spins the event loop until done() or the timeout; the benchmark's own waiting, not the
// program's.
inline void spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

inline double meanOf(const std::vector<double>& runs)
{
    return runs.empty() ? 0 : std::accumulate(runs.begin(), runs.end(), 0.0) / double(runs.size());
}

inline double worstOf(const std::vector<double>& runs)
{
    return runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
}
