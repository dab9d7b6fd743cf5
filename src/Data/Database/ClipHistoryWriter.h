#pragma once

#include "Utils/IdleThreads.h"

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class ClipRepository;

// The one connection that writes the clip history, on a thread of its own, so that no write
// whose size comes from outside (a capture, the edit of a long text, a clear, a prune of many
// payload files) ever holds the GUI thread. The history runs in WAL mode: the GUI thread's and
// the search thread's readers go on reading while a write runs.
//
// Jobs run one at a time, in the order they were posted, each with the writer's repository.
// A job returns the continuation that then runs on this object's thread (the GUI thread) by a
// queued call; it alone may touch GUI-thread state, while the job sees only what it was given.
// A continuation is destroyed on the writer's thread once it has run, so that the last copy of
// what it holds (the clip of a 50 MB capture) is freed there and not on the GUI thread: it may
// hold values and pointers, but nothing that must be destroyed on the GUI thread.
// On destruction every job already posted still runs (a capture handed over is never lost on
// quit), but no continuation does. The thread ends after a few seconds with nothing to do and
// starts again with the next job; the connection stays open meanwhile, so a write after a
// pause costs a thread's start and nothing more.
class ClipHistoryWriter : public QObject
{
    Q_OBJECT

public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation(ClipRepository&)>;

    explicit ClipHistoryWriter(std::unique_ptr<ClipRepository> repository,
        std::chrono::milliseconds idleTime = IdleThreads::expiry, QObject* parent = nullptr);
    ~ClipHistoryWriter() override;

    ClipHistoryWriter(const ClipHistoryWriter&) = delete;
    ClipHistoryWriter& operator=(const ClipHistoryWriter&) = delete;

    void post(Job job);
    // Runs every job already posted and ends the writer's thread, as destruction does, for an
    // end of the process that destroys nothing. Jobs posted afterwards never run.
    void finish();
    // Jobs posted whose continuation has not run yet.
    int pending() const { return m_pending; }

Q_SIGNALS:
    // The continuation of the last pending job has run.
    void idle();

private:
    void run();
    void release(Continuation continuation);
    // Under the lock: a thread for what was just queued, unless one is running or it is over.
    void startIfEnded();

    std::unique_ptr<ClipRepository> m_repository;
    const std::chrono::milliseconds m_idleTime;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    // Continuations that have run, waiting to be destroyed on the writer's thread.
    std::deque<Continuation> m_spent;
    bool m_stopping = false;
    bool m_running = false;
    // A thread that has ended, still to be joined.
    std::thread m_ended;
    // GUI thread only.
    int m_pending = 0;
    // Under the lock.
    std::thread m_thread;
};
