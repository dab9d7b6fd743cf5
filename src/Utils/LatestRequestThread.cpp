#include "Utils/LatestRequestThread.h"

LatestRequestThread::LatestRequestThread(std::chrono::milliseconds idleTime, Hooks hooks)
    : m_idleTime(idleTime)
    , m_hooks(std::move(hooks))
{ }

LatestRequestThread::~LatestRequestThread()
{
    stop();
}

quint64 LatestRequestThread::post(Work work)
{
    const quint64 ticket = ++m_latest;
    std::thread ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return ticket;
        }
        m_work = std::move(work);
        m_workTicket = ticket;
        if (!m_running) {
            // The thread that ended let go of the lock for the last time when it said so: what
            // is left of it ends by itself, and its successor shares nothing with it.
            ended = std::move(m_thread);
            m_running = true;
            m_thread = std::thread([this] { run(); });
        }
    }
    m_wake.notify_all();
    if (ended.joinable()) {
        ended.join();
    }
    return ticket;
}

void LatestRequestThread::cancel()
{
    ++m_latest;
    std::lock_guard lock(m_mutex);
    m_work = nullptr;
}

void LatestRequestThread::tidy(std::function<void()> chore)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_stopping) {
            return;
        }
        m_chore = std::move(chore);
    }
    m_wake.notify_all();
}

void LatestRequestThread::dropChore()
{
    std::lock_guard lock(m_mutex);
    m_chore = nullptr;
}

void LatestRequestThread::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_work = nullptr;
        m_chore = nullptr;
        thread = std::move(m_thread);
    }
    m_stop = true;
    m_wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void LatestRequestThread::run()
{
    if (m_hooks.started) {
        m_hooks.started();
    }
    const auto end = [this] {
        if (m_hooks.ending) {
            m_hooks.ending();
        }
    };
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_wake.wait_for(lock, m_idleTime, [this] { return hasWork(); })) {
            lock.unlock();
            end();
            lock.lock();
            // A request that came while the thread let go of its things is served first.
            if (!hasWork()) {
                m_running = false;
                return;
            }
            if (m_stopping) {
                return;
            }
            continue;
        }
        if (m_stopping) {
            break;
        }
        if (m_work) {
            Work work = std::move(m_work);
            m_work = nullptr;
            m_serving = m_workTicket;
            lock.unlock();
            work(m_serving);
            // What the request held goes here, with the thread's other work.
            work = nullptr;
        } else {
            std::function<void()> chore = std::move(m_chore);
            m_chore = nullptr;
            lock.unlock();
            chore();
        }
        lock.lock();
    }
    lock.unlock();
    end();
}
