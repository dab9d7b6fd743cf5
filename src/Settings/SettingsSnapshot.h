#pragma once

#include "Pipeline/ClipPipelineStageConfiguration.h"
#include "Pro/AI/OpenAICompatibleConfig.h"
#include "Pro/TranslationLanguage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class SettingsStore;

// The settings that work off the GUI thread reads, copied from the settings store at one
// moment. An immutable value: workers hold it through a shared pointer to const and never see
// it change (SettingsSnapshotPublisher hands out a new one after every setting change).
//
// Holds the API key, so like OpenAICompatibleConfig it has no debug or stream output.
struct SettingsSnapshot
{
    // Recognition languages in text order, duplicates and case kept.
    QStringList proOCRLanguages;
    TranslationLanguage proTranslationTarget = TranslationLanguage::english;
    // The user's preferred languages, most preferred first, for the automatic target.
    QStringList preferredLanguages;
    OpenAICompatibleConfig proAIConfig;
    bool proAIEnabled = true;
    QSet<QString> enabledPluginIDs;
    QList<ClipPipelineStageConfiguration> postCapturePipelineStages;

    bool operator==(const SettingsSnapshot&) const = default;

    // Reads the store; on the GUI thread, where the store lives.
    static SettingsSnapshot of(const SettingsStore& store, const QStringList& preferredLanguages);
};
