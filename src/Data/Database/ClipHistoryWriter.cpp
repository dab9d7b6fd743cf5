#include "Data/Database/ClipHistoryWriter.h"

#include "Data/Database/ClipRepository.h"

#include <QMetaObject>

ClipHistoryWriter::ClipHistoryWriter(std::unique_ptr<ClipRepository> repository, QObject* parent)
    : QObject(parent)
    , m_repository(std::move(repository))
{
    m_thread = std::thread([this] { run(); });
}

ClipHistoryWriter::~ClipHistoryWriter()
{
    finish();
}

void ClipHistoryWriter::finish()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The thread ends once the queue is empty. Continuations it posts meanwhile are dropped
    // with this object's posted events.
    m_thread.join();
}

void ClipHistoryWriter::post(Job job)
{
    ++m_pending;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void ClipHistoryWriter::release(Continuation continuation)
{
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(continuation));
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
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty() || !m_spent.empty(); });
            spent.swap(m_spent);
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            } else if (spent.empty()) {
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
