#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <utility>

// The dedicated pool every action runs on. A job runs one whole action run synchronously (the
// engine, the action, its HTTP request or text recognition); the GUI thread only starts jobs
// and takes their results back through a continuation with a context object:
//
//     pool.run([engine, context] { return engine->run(kinds, context); })
//         .then(monitor, [](ProActionOutcome outcome) { ... });
//
// A job never submits to this pool and waits for the result: with every worker waiting,
// nothing would be left to do the work.
class ProActionPool
{
public:
    explicit ProActionPool(int maxThreadCount = QThread::idealThreadCount());
    // shutDown().
    ~ProActionPool();

    ProActionPool(const ProActionPool&) = delete;
    ProActionPool& operator=(const ProActionPool&) = delete;

    // Asks running jobs to stop (waits without a time-out of their own end early), drops queued
    // ones and waits for the rest, so nothing a job uses is destroyed under it. Jobs started
    // afterwards still run. Idempotent.
    void shutDown();

    template<typename Function> auto run(Function&& function)
    {
        return QtConcurrent::run(&m_pool, std::forward<Function>(function));
    }

    // Set once the pool is being destroyed; waits that are not bounded by a time-out of their
    // own check it and give up.
    bool stopRequested() const { return m_stopRequested.load(); }

    // For a job that waits on something that is not work (a person choosing a screen region):
    // while `wait` runs, the pool may start one more worker, so the wait never holds up the
    // jobs queued behind it.
    template<typename Wait> auto waitOutside(Wait&& wait)
    {
        m_pool.releaseThread();
        const ReserveOnExit reserve { m_pool };
        return std::forward<Wait>(wait)();
    }

private:
    struct ReserveOnExit
    {
        QThreadPool& pool;
        ~ReserveOnExit() { pool.reserveThread(); }
    };

    QThreadPool m_pool;
    std::atomic<bool> m_stopRequested = false;
};
