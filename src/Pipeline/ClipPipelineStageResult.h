#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How one stage of a run ended.
enum class ClipPipelineStageStatus { skipped, succeeded, failed };

// The record of one stage of a run.
struct ClipPipelineStageResult
{
    // The plugin's manifest id.
    QString pluginID;
    ClipPipelineStageStatus status = ClipPipelineStageStatus::skipped;
    QDateTime startedAt;
    QDateTime endedAt;
    // The failure's description for a failed stage; none otherwise.
    std::optional<QString> message;

    bool operator==(const ClipPipelineStageResult&) const = default;
};
