#pragma once

#include "Models/ClipItem.h"
#include "Models/ClipPipelineTrigger.h"
#include "Pipeline/ClipPipelineArtifact.h"
#include "Pipeline/ClipPipelineContent.h"
#include "Pipeline/ClipPipelineEffects.h"
#include "Pipeline/ClipPipelineSource.h"
#include "Pipeline/ClipPipelineStageResult.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// The state of one pipeline run. A plain value: each stage takes a context and hands back the
// next one; the run owns it.
struct ClipPipelineContext
{
    QUuid runID;
    ClipPipelineTrigger trigger = ClipPipelineTrigger::manual;
    // The clip the run was started for; never changed by a stage.
    ClipItem originalClip;
    // The content after the stages so far.
    ClipPipelineContent current = ClipPipelineContent::text(QString());
    ClipPipelineSource source;
    // Gathered from the stages.
    QMap<QString, QString> metadata;
    // Oldest first.
    QList<ClipPipelineArtifact> artifacts;
    // One per stage, in run order.
    QList<ClipPipelineStageResult> stageResults;
    ClipPipelineEffects requestedEffects;

    // A new run over `clip` with a fresh id, starting from `start` or, when none is given, from
    // the clip's own content; no metadata, artifacts, results or effects yet.
    static ClipPipelineContext make(ClipPipelineTrigger trigger, ClipItem clip,
        ClipPipelineSource source, std::optional<ClipPipelineContent> start = std::nullopt);

    // The text stages work on, derived from `current` (see ClipPipelineContent::text()).
    std::optional<QString> currentText() const { return current.text(); }

    bool operator==(const ClipPipelineContext&) const = default;
};
