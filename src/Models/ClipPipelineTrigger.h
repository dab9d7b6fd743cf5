#pragma once

#include "Utils/Result.h"

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// What started a pipeline run; written and read as its case name in plugin manifests and stage
// records. Nothing starts a scheduled run: the case exists in stored data only.
enum class ClipPipelineTrigger { postCapture, manual, scheduled };

inline constexpr std::array<ClipPipelineTrigger, 3> allClipPipelineTriggers {
    ClipPipelineTrigger::postCapture,
    ClipPipelineTrigger::manual,
    ClipPipelineTrigger::scheduled,
};

QString rawValue(ClipPipelineTrigger trigger);

// The case whose name is exactly `raw` (case-sensitive).
std::optional<ClipPipelineTrigger> clipPipelineTriggerFromRawValue(const QString& raw);

inline size_t qHash(ClipPipelineTrigger trigger, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(trigger), seed);
}

// A JSON array of trigger names. Fails, naming `key` after `subject`, when the value is not an
// array or one element is not one of the three names.
Result<QList<ClipPipelineTrigger>, QString> clipPipelineTriggersFromJson(
    const QJsonValue& value, const QString& subject, const QString& key);

QJsonValue clipPipelineTriggersToJson(const QList<ClipPipelineTrigger>& triggers);
