#include "Utils/LatestRequestThread.h"

#include "Support/ProcessThreads.h"
#include "Support/RunUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The newest request on a thread that is there only while requests come: a waiting request is
// replaced by a newer one, the one being served learns that it is no longer wanted, and the
// thread lets go of what it holds and ends when idle, to start again with the next request.

namespace {

using namespace std::chrono_literals;

// Holds a request in progress until the test lets it go.
class Gate
{
public:
    void enterAndWait()
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

} // namespace

TEST(LatestRequestThreadTest, OnlyTheNewestWaitingRequestRunsAndTheOneInProgressLearnsItIsDropped)
{
    LatestRequestThread worker(1min);
    Gate gate;
    std::mutex mutex;
    std::vector<int> served;
    std::atomic<bool> firstStillWanted = true;
    std::atomic<bool> lastWanted = false;
    const auto note = [&](int request) {
        const std::lock_guard lock(mutex);
        served.push_back(request);
    };

    worker.post([&](quint64) {
        gate.enterAndWait();
        firstStillWanted = worker.servingWanted();
        note(1);
    });
    gate.waitUntilEntered();
    worker.post([&](quint64) { note(2); });
    worker.post([&](quint64) { note(3); });
    const quint64 last = worker.post([&](quint64 ticket) {
        lastWanted = worker.servingWanted() && !worker.superseded(ticket);
        note(4);
    });
    gate.open();
    ASSERT_TRUE(runUntil(
        [&] {
            const std::lock_guard lock(mutex);
            return served.size() == 2;
        },
        10000));
    EXPECT_EQ(served, (std::vector<int> { 1, 4 }));
    EXPECT_FALSE(firstStillWanted) << "a superseded request was not told";
    EXPECT_TRUE(lastWanted);
    EXPECT_FALSE(worker.superseded(last));

    // Cancelled before it began: never runs, and the ticket it had is superseded.
    Gate second;
    worker.post([&](quint64) { second.enterAndWait(); });
    second.waitUntilEntered();
    const quint64 cancelled = worker.post([&](quint64) { note(5); });
    worker.cancel();
    second.open();
    EXPECT_TRUE(worker.superseded(cancelled));
    worker.post([&](quint64) { note(6); });
    ASSERT_TRUE(runUntil(
        [&] {
            const std::lock_guard lock(mutex);
            return served.size() == 3;
        },
        10000));
    EXPECT_EQ(served.back(), 6) << "the cancelled request ran";
}

TEST(LatestRequestThreadTest, AnIdleThreadLetsGoOfWhatItHoldsAndEndsAndTheNextRequestStartsAnother)
{
    struct Thread
    {
        qint64 id = 0;
        bool released = false;
    };
    std::mutex mutex;
    std::vector<Thread> threads;
    std::atomic<int> served = 0;
    LatestRequestThread worker(50ms,
        { .started =
                [&] {
                    const std::lock_guard lock(mutex);
                    threads.push_back({ ProcessThreads::currentId(), false });
                },
            .ending =
                [&] {
                    const std::lock_guard lock(mutex);
                    for (Thread& thread : threads) {
                        thread.released
                            = thread.released || thread.id == ProcessThreads::currentId();
                    }
                } });
    const auto threadEnded = [&](std::size_t index) {
        const std::lock_guard lock(mutex);
        return threads.size() > index && threads[index].released
            && !ProcessThreads::running(threads[index].id);
    };

    // No request yet, no thread; a chore with no thread to tidy starts none.
    worker.tidy([] { ADD_FAILURE() << "a chore started a thread"; });
    worker.post([&](quint64) { ++served; });
    ASSERT_TRUE(runUntil([&] { return threadEnded(0); }, 10000));
    EXPECT_EQ(served, 1);

    worker.post([&](quint64) { ++served; });
    ASSERT_TRUE(runUntil([&] { return threadEnded(1); }, 10000));
    EXPECT_EQ(served, 2);
    const std::lock_guard lock(mutex);
    EXPECT_NE(threads[0].id, threads[1].id);
}

TEST(LatestRequestThreadTest, StoppingEndsTheRequestInProgressEarlyAndRunsNoOther)
{
    std::atomic<bool> released = false;
    std::atomic<bool> later = false;
    Gate gate;
    {
        LatestRequestThread worker(1min, { .started = {}, .ending = [&] { released = true; } });
        worker.post([&](quint64) {
            gate.open();
            // A long request that asks whether it is still wanted, as a query does.
            while (worker.servingWanted()) {
                std::this_thread::yield();
            }
        });
        gate.enterAndWait();
        worker.stop();
        worker.post([&](quint64) { later = true; });
    }
    EXPECT_TRUE(released) << "the thread ended without letting go of what it held";
    EXPECT_FALSE(later) << "a request after the stop ran";
}
