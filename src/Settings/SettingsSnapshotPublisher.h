#pragma once

#include "Pro/TranslationLanguageResolver.h"
#include "Settings/SettingsSnapshot.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

class SettingsStore;

// Publishes the settings store's current values to other threads as an immutable snapshot.
//
// Lives on the GUI thread with the store and takes a new snapshot synchronously on every change
// of the store, so a worker started after a setter returned sees the new value. current() may
// be called from any thread; it only copies a shared pointer under a short lock. Workers never
// read the store itself and never wait for the GUI thread.
class SettingsSnapshotPublisher : public QObject
{
    Q_OBJECT

public:
    // The store must outlive the publisher.
    explicit SettingsSnapshotPublisher(SettingsStore& store,
        QStringList preferredLanguages = TranslationLanguageResolver::systemPreferredLanguages(),
        QObject* parent = nullptr);

    std::shared_ptr<const SettingsSnapshot> current() const;

private:
    void publish();

    SettingsStore& m_store;
    const QStringList m_preferredLanguages;
    mutable std::mutex m_mutex;
    std::shared_ptr<const SettingsSnapshot> m_current;
};
