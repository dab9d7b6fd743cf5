/*
 * Keeps a shared pointer to the newest settings snapshot, rebuilt on each store change and read
 * under a mutex from any thread.
 */
#include "Settings/SettingsSnapshotPublisher.h"

#include "Settings/SettingsStore.h"

SettingsSnapshotPublisher::SettingsSnapshotPublisher(
    SettingsStore& store, QStringList preferredLanguages, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_preferredLanguages(std::move(preferredLanguages))
{
    // Publishing before connecting means current() never returns null once construction is done.
    publish();
    connect(&m_store, &SettingsStore::changed, this, &SettingsSnapshotPublisher::publish);
}

std::shared_ptr<const SettingsSnapshot> SettingsSnapshotPublisher::current() const
{
    const std::lock_guard lock(m_mutex);
    return m_current;
}

void SettingsSnapshotPublisher::publish()
{
    // Built outside the lock, so readers wait only for the pointer swap; a reader still holding
    // the old snapshot keeps it alive.
    auto next = std::make_shared<const SettingsSnapshot>(
        SettingsSnapshot::of(m_store, m_preferredLanguages));
    const std::lock_guard lock(m_mutex);
    m_current = std::move(next);
}
