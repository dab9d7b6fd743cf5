#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The longest gap between the ticks of a 5 ms timer on the GUI thread while it runs: how long
// the event loop was kept from turning.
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
            const qint64 now = m_clock.elapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }
    // The test's own blocking calls (starting another owner) are not the program's stalls.
    void pause() { m_timer.stop(); }
    void resume()
    {
        m_last = m_clock.elapsed();
        m_timer.start();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};
