#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Spins the event loop itself until done() or the timeout, and says which came first. Unlike
// QTest::qWaitFor it never sleeps between its checks, so a StallMeter running meanwhile sees the
// program's stalls and not the test's waiting.
//
// Each turn also runs the deletes that deleteLater() left. A loop entered from the test's body
// never runs those posted while an event the test sent itself (a key, a click, a close) was
// being handled, since they belong to the test's own level: a window closed by the test would
// stay mapped, and a preview replaced by a key would keep its renderer and its files.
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
