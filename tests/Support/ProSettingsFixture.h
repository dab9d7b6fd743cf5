#pragma once

#include "Settings/SettingsSnapshotPublisher.h"
#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QStringList>

// A real settings store on in-memory storage and the snapshot workers read, for tests of the
// actions and services. Setters on `store` reach `snapshot` at once.
struct ProSettingsFixture
{
    explicit ProSettingsFixture(const QStringList& preferredLanguages = { QStringLiteral("en-US") })
        : store(defaults, credentials, preferredLanguages)
        , snapshot(store, preferredLanguages)
    { }

    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore store;
    SettingsSnapshotPublisher snapshot;
};
