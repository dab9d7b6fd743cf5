/*
 * Copies the store's values that worker threads need into one plain value.
 */
#include "Settings/SettingsSnapshot.h"

#include "Settings/SettingsStore.h"

SettingsSnapshot SettingsSnapshot::of(
    const SettingsStore& store, const QStringList& preferredLanguages)
{
    SettingsSnapshot snapshot;
    snapshot.proOCRLanguages = store.proOCRLanguages();
    snapshot.proTranslationTarget = store.proTranslationTarget();
    // The preferred languages come from the caller, not from the store.
    snapshot.preferredLanguages = preferredLanguages;
    snapshot.proAIConfig = store.proAIConfig();
    snapshot.proAIEnabled = store.proAIEnabled();
    snapshot.enabledPluginIDs = store.enabledPluginIDs();
    snapshot.postCapturePipelineStages = store.postCapturePipelineStages();
    return snapshot;
}
