#include "Data/Database/ClipHistoryWriter.h"

#include "Data/Database/ClipRepository.h"

#include <QMetaObject>

ClipHistoryWriter::ClipHistoryWriter(
    std::unique_ptr<ClipRepository> repository, std::chrono::milliseconds idleTime, QObject* parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_idleTime(idleTime)
{ }

ClipHistoryWriter::~ClipHistoryWriter()
{
    finish();
}

void ClipHistoryWriter::finish()
{
    std::thread running;
    std::thread ended;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        running = std::move(m_thread);
        ended = std::move(m_ended);
    }
    m_wake.notify_all();
    // The thread ends once the queue is empty. Continuations it posts meanwhile are dropped
    // with this object's posted events.
    for (std::thread* thread : { &running, &ended }) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

void ClipHistoryWriter::startIfEnded()
{
    if (m_running || m_stopping) {
        return;
    }
    // The thread that ended said so under the lock for the last time: it touches nothing of
    // this object's any more, so its successor may start at once, and the connection passes
    // from the one to the other through the lock.
    if (m_ended.joinable()) {
        m_ended.join();
    }
    m_ended = std::move(m_thread);
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void ClipHistoryWriter::post(Job job)
{
    ++m_pending;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        startIfEnded();
    }
    m_wake.notify_all();
}

void ClipHistoryWriter::release(Continuation continuation)
{
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(continuation));
        startIfEnded();
    }
    m_wake.notify_all();
}

void ClipHistoryWriter::run()
{
    for (;;) {
        Job job;
        std::deque<Continuation> spent;
        {
            std::unique_lock lock(m_mutex);
            const bool woken = m_wake.wait_for(lock, m_idleTime,
                [this] { return m_stopping || !m_jobs.empty() || !m_spent.empty(); });
            spent.swap(m_spent);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            } else if (spent.empty() && (m_stopping || !woken)) {
                m_running = false;
                break;
            }
        }
        // What the continuations held (a long text, a clip) goes here, not on the GUI thread.
        spent.clear();
        if (!job) {
            continue;
        }
        Continuation continuation = job(*m_repository);
        // The job's captures go here too.
        job = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, continuation = std::move(continuation)]() mutable {
                --m_pending;
                if (continuation) {
                    continuation();
                    release(std::move(continuation));
                }
                if (m_pending == 0) {
                    Q_EMIT idle();
                }
            },
            Qt::QueuedConnection);
    }
}
