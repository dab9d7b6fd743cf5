#include "Settings/ApiKeyStorage.h"

#include "Platform/CredentialStore.h"
#include "Utils/ProcessEnd.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace {

constexpr std::chrono::milliseconds kCancelGrace { 250 };

} // namespace

struct ApiKeyStorage::Shared
{
    explicit Shared(
        CredentialStore& store, ApiKeyStorage* receiver, std::chrono::milliseconds idleTime)
        : store(store)
        , idleTime(idleTime)
        , receiver(receiver)
    { }

    // Hands a result to the storage's thread, unless the storage is gone. Posted under the
    // lock, so the storage cannot go between the check and the post; a result posted before
    // it went is dropped with its other posted events.
    template<typename Delivery> void deliver(Delivery delivery)
    {
        const std::lock_guard lock(mutex);
        if (receiver) {
            QMetaObject::invokeMethod(
                receiver, [receiver = receiver, delivery] { delivery(*receiver); },
                Qt::QueuedConnection);
        }
    }

    CredentialStore& store;
    const std::chrono::milliseconds idleTime;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void(Shared&)>> jobs;
    std::optional<QString> pendingSave;
    // A job is running on the thread.
    bool busy = false;
    bool stopping = false;
    // The thread runs, or has been started and is about to.
    bool running = false;
    ApiKeyStorage* receiver;
};

ApiKeyStorage::ApiKeyStorage(
    CredentialStore& store, std::chrono::milliseconds idleTime, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>(store, this, idleTime))
{ }

ApiKeyStorage::~ApiKeyStorage()
{
    bool callInProgress = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->stopping = true;
        m_shared->jobs.clear();
        m_shared->pendingSave.reset();
        callInProgress = m_shared->busy;
    }
    m_shared->changed.notify_all();
    if (callInProgress) {
        // A prompt that nobody answers must not hold the quit. A cancelled call mostly returns
        // at once; one that does not within a moment (its prompt stays, or it began just after
        // the cancel) is left to end with the process, cancelled once more.
        m_shared->store.cancelPending();
        std::unique_lock lock(m_shared->mutex);
        if (!m_shared->changed.wait_for(lock, kCancelGrace, [this] { return !m_shared->busy; })) {
            lock.unlock();
            m_shared->store.cancelPending();
            m_thread.detach();
            ProcessEnd::noteThreadLeftRunning();
            return;
        }
    }
    // The thread is between calls and ends at once, or has ended already.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ApiKeyStorage::startIfEnded()
{
    if (m_shared->running) {
        return;
    }
    // The thread that ended said so under this lock for the last time and touches nothing
    // shared any more: joining it here waits for no call.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_shared->running = true;
    m_thread = std::thread([shared = m_shared] { run(shared); });
}

void ApiKeyStorage::run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        const bool called = shared->changed.wait_for(
            lock, shared->idleTime, [&] { return shared->stopping || !shared->jobs.empty(); });
        if (shared->stopping) {
            return;
        }
        if (!called) {
            shared->running = false;
            return;
        }
        std::function<void(Shared&)> job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        shared->busy = true;
        lock.unlock();
        job(*shared);
        job = nullptr;
        lock.lock();
        shared->busy = false;
        shared->changed.notify_all();
    }
}

void ApiKeyStorage::waitForDone()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->jobs.empty() && !m_shared->busy; });
}

void ApiKeyStorage::load(const QString& legacyKey)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->jobs.push_back([legacyKey](Shared& shared) {
            Loaded result;
            const auto stored = shared.store.read();
            if (!stored.ok()) {
                result.kind = Loaded::Kind::unavailable;
            } else if (stored.value()) {
                result.kind = Loaded::Kind::found;
                result.key = *stored.value();
            } else {
                result.kind = Loaded::Kind::absent;
                // Only after a read that found no item in a store that answered.
                if (!legacyKey.isEmpty()) {
                    result.legacyMoved = shared.store.write(legacyKey).ok();
                }
            }
            shared.deliver([result](ApiKeyStorage& storage) { Q_EMIT storage.loaded(result); });
        });
        startIfEnded();
    }
    m_shared->changed.notify_all();
}

void ApiKeyStorage::save(const QString& key)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        const bool queued = m_shared->pendingSave.has_value();
        m_shared->pendingSave = key;
        if (queued) {
            return;
        }
        m_shared->jobs.push_back(&ApiKeyStorage::runPendingSave);
        startIfEnded();
    }
    m_shared->changed.notify_all();
}

void ApiKeyStorage::runPendingSave(Shared& shared)
{
    std::optional<QString> key;
    {
        const std::lock_guard lock(shared.mutex);
        key.swap(shared.pendingSave);
    }
    if (!key) {
        return;
    }
    const bool ok = key->isEmpty() ? shared.store.remove().ok() : shared.store.write(*key).ok();
    shared.deliver([ok](ApiKeyStorage& storage) { Q_EMIT storage.saved(ok); });
}
