#pragma once

#include "Models/ClipPipelineStageConfiguration.h"

#include <QList>
#include <QString>

#include <optional>

class DefaultsStore;

// The post-capture stage list as the settings keep it: the whole list as JSON under one key,
// edited a stage at a time. The edits return the new list, or nothing when the list would not
// change, so the settings store writes and notifies only for a real edit. No instances.
class PipelineStageList
{
public:
    using Stages = QList<ClipPipelineStageConfiguration>;

    PipelineStageList() = delete;

    // Whether the store has ever held a stage list.
    static bool stored(const DefaultsStore& defaults);
    // The stored list; an unreadable or empty one reads as the default stages.
    static Stages read(const DefaultsStore& defaults);
    static void write(DefaultsStore& defaults, const Stages& stages);
    // The default stages with fresh ids, image recognition on when autoOCREnabled is.
    static Stages freshDefaults(bool autoOCREnabled);

    // The stage moved one place up (-1) or down (+1) in run order, every stage renumbered to
    // 10, 20, 30, ...; nothing for a stage already at that end or an unknown id.
    static std::optional<Stages> moved(const Stages& stages, const QString& id, int direction);
    // The stage with the same id replaced; nothing for an unknown id.
    static std::optional<Stages> updated(
        const Stages& stages, const ClipPipelineStageConfiguration& stage);
};
