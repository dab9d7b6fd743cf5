#include "Settings/ApiKeyStorage.h"

#include "Platform/CredentialStore.h"

#include <QMutexLocker>

namespace {

constexpr int kCancelRepeatMs = 50;

} // namespace

ApiKeyStorage::ApiKeyStorage(CredentialStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // One thread: calls keep their order.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("Vellisent keyring"));
}

ApiKeyStorage::~ApiKeyStorage()
{
    {
        const QMutexLocker locker(&m_mutex);
        m_pendingSave.reset();
    }
    m_pool.clear();
    // A call may begin after a cancel (its job was already taken off the queue), so cancel
    // again until the worker is free: quitting never waits on a prompt.
    do {
        m_store.cancelPending();
    } while (!m_pool.waitForDone(kCancelRepeatMs));
}

void ApiKeyStorage::waitForDone()
{
    m_pool.waitForDone();
}

void ApiKeyStorage::load(const QString& legacyKey)
{
    m_pool.start([this, legacyKey] {
        Loaded result;
        const auto stored = m_store.read();
        if (!stored.ok()) {
            result.kind = Loaded::Kind::unavailable;
        } else if (stored.value()) {
            result.kind = Loaded::Kind::found;
            result.key = *stored.value();
        } else {
            result.kind = Loaded::Kind::absent;
            // Only after a read that found no item in a store that answered.
            if (!legacyKey.isEmpty()) {
                result.legacyMoved = m_store.write(legacyKey).ok();
            }
        }
        QMetaObject::invokeMethod(
            this, [this, result] { Q_EMIT loaded(result); }, Qt::QueuedConnection);
    });
}

void ApiKeyStorage::save(const QString& key)
{
    const QMutexLocker locker(&m_mutex);
    const bool queued = m_pendingSave.has_value();
    m_pendingSave = key;
    if (!queued) {
        m_pool.start([this] { runPendingSave(); });
    }
}

void ApiKeyStorage::runPendingSave()
{
    std::optional<QString> key;
    {
        const QMutexLocker locker(&m_mutex);
        key.swap(m_pendingSave);
    }
    if (!key) {
        return;
    }
    const bool ok = key->isEmpty() ? m_store.remove().ok() : m_store.write(*key).ok();
    QMetaObject::invokeMethod(
        this, [this, ok] { Q_EMIT saved(ok); }, Qt::QueuedConnection);
}
