#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Spins the event loop itself until done() or the timeout, and says which came first. Unlike
// QTest::qWaitFor it never sleeps between its checks, so a StallMeter running meanwhile sees the
// program's stalls and not the test's waiting.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets what is already queued run: the layout passes a click or a resize set off. Each round
// posts a marker behind the events queued so far and runs the loop until it comes through.
inline bool handlePostedEvents(int rounds = 3)
{
    for (int round = 0; round < rounds; ++round) {
        bool through = false;
        QTimer::singleShot(0, [&through] { through = true; });
        if (!runUntil([&through] { return through; }, 10000))
            return false;
    }
    return true;
}
