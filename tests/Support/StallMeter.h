#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

// Ticks a 5 ms timer on the GUI thread. The benchmarks report the longest gap between ticks
// (how long the event loop was kept from turning). The tests count the ticks handled while
// some slow work is known to be under way elsewhere: a loaded machine makes a healthy run tick
// later but never stops it ticking, while work done on the GUI thread holds it from the work's
// start to its end, so no tick ever sees that work under way.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worstNs = std::max(m_worstNs, now - m_lastNs);
            m_lastNs = now;
            ++m_ticks;
            if (m_underWay && m_underWay())
                ++m_turnsWhileUnderWay;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worstNs / 1000000; }
    // Ticks handled so far.
    int ticks() const { return m_ticks; }
    // From now on, counts the ticks at which underWay() holds. It must say what the program
    // reports (a read begun and not finished, a row not yet written, a renderer still alive),
    // never what the clock says.
    void watch(std::function<bool()> underWay)
    {
        m_underWay = std::move(underWay);
        m_turnsWhileUnderWay = 0;
    }
    // Stops counting and keeps the count.
    void stopWatching() { m_underWay = nullptr; }
    int turnsWhileUnderWay() const { return m_turnsWhileUnderWay; }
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
    int m_ticks = 0;
    std::function<bool()> m_underWay;
    int m_turnsWhileUnderWay = 0;
};
