#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The longest gap between the ticks of a 5 ms timer on the GUI thread while it runs: how long
// the event loop was kept from turning. The tests bound it; the benchmarks report it.
class StallMeter
{
public:
    // The longest stall the tests allow the GUI thread. On a busy machine a healthy run has been
    // seen past 200 ms; the faults they catch (a read waiting on its deadline or on another
    // connection's lock, a decode or a render on the GUI thread) hold it for a second or more,
    // so the bound sits between.
    static constexpr qint64 healthyBoundMs = 750;

    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstNs = std::max(m_worstNs, now - m_lastNs);
            m_lastNs = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worstNs / 1000000; }
    // The longest gap between ticks, in nanoseconds, for a benchmark's figure.
    qint64 worstNs() const { return m_worstNs; }
    // The same, counting the gap still open since the last tick: for a figure read the moment
    // the measured work ends, when the event loop has not turned since.
    qint64 worstNsUntilNow() const
    {
        return std::max(m_worstNs, m_clock.nsecsElapsed() - m_lastNs);
    }
    // The test's own blocking calls (starting another owner) are not the program's stalls.
    void pause() { m_timer.stop(); }
    void resume()
    {
        m_lastNs = m_clock.nsecsElapsed();
        m_timer.start();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_worstNs = 0;
};
