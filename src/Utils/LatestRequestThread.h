#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that serves only the newest of the requests handed to it: a request still waiting is
// replaced by a newer one, and the one being served learns through servingWanted() that it has
// been superseded, so that it can stop early. Each request carries a ticket; superseded() tells
// the thread that delivers a result whether it is still the one wanted.
//
// The thread starts with a request and ends once none has come for `idleTime`: a program that
// sits idle keeps no thread for it. Whatever the thread holds for its requests (a connection,
// its caches) it lets go of in `ending`, on the thread itself, before it ends; the next request
// starts a new thread that opens them again.
class LatestRequestThread
{
public:
    using Work = std::function<void(quint64 ticket)>;
    struct Hooks
    {
        // On the thread, before its first request (its priority).
        std::function<void()> started;
        // On the thread, before it ends, for idleness or for destruction.
        std::function<void()> ending;
    };

    explicit LatestRequestThread(std::chrono::milliseconds idleTime, Hooks hooks = {});
    // stop().
    ~LatestRequestThread();

    LatestRequestThread(const LatestRequestThread&) = delete;
    LatestRequestThread& operator=(const LatestRequestThread&) = delete;

    // Hands over a request, starting the thread if it has ended, and returns its ticket. A
    // request handed over earlier and not yet begun is dropped.
    quint64 post(Work work);
    // No request handed over so far is still wanted; the one waiting is dropped.
    void cancel();
    // Runs `chore` on the thread once no request waits, unless a later chore replaces it or
    // dropChore() comes first. A chore tidies what the thread holds: a thread that has ended
    // holds nothing, so then there is nothing to do and no thread is started for it.
    void tidy(std::function<void()> chore);
    void dropChore();

    // Any thread: whether a newer request, or cancel(), came after the one with this ticket.
    bool superseded(quint64 ticket) const { return ticket != m_latest.load(); }
    // On the thread: whether the request it serves is still wanted (none newer, no stop).
    bool servingWanted() const { return !m_stop.load() && !superseded(m_serving); }

    // Asks the request in progress to stop, drops the one waiting and ends the thread.
    // Idempotent; nothing handed over afterwards runs.
    void stop();

private:
    void run();
    bool hasWork() const { return m_stopping || m_work || m_chore; }

    const std::chrono::milliseconds m_idleTime;
    const Hooks m_hooks;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Work m_work;
    quint64 m_workTicket = 0;
    std::function<void()> m_chore;
    bool m_running = false;
    bool m_stopping = false;
    std::atomic<bool> m_stop { false };
    std::atomic<quint64> m_latest { 0 };
    // Owned by the thread.
    quint64 m_serving = 0;
    // Under the lock: requests may come from a thread other than the one that stops it.
    std::thread m_thread;
};
