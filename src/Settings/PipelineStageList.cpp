/*
 * Reads, writes and edits the post-capture stage list, which is kept as one encoded value in the
 * defaults store; the edits work on copies and leave the caller's list untouched.
 */
#include "Settings/PipelineStageList.h"

#include "Models/BuiltInClipPlugin.h"
#include "Platform/DefaultsStore.h"
#include "Settings/SettingsSchema.h"

#include <algorithm>

bool PipelineStageList::stored(const DefaultsStore& defaults)
{
    return defaults.contains(Setting::postCapturePipelineStages);
}

PipelineStageList::Stages PipelineStageList::read(const DefaultsStore& defaults)
{
    if (const auto bytes = defaults.bytesValue(Setting::postCapturePipelineStages)) {
        const auto decoded = ClipPipelineStageConfiguration::decodeList(*bytes);
        // A missing value, a failed decode and a decoded empty list all fall back to the defaults.
        if (decoded.ok() && !decoded.value().isEmpty()) {
            return decoded.value();
        }
    }
    return defaultPostCaptureStages();
}

void PipelineStageList::write(DefaultsStore& defaults, const Stages& stages)
{
    defaults.setBytes(
        Setting::postCapturePipelineStages, ClipPipelineStageConfiguration::encodeList(stages));
}

PipelineStageList::Stages PipelineStageList::freshDefaults(bool autoOCREnabled)
{
    Stages stages = defaultPostCaptureStages();
    for (ClipPipelineStageConfiguration& stage : stages) {
        // Only the first stage of the image recognition plugin is switched; if the defaults hold
        // none, they are returned unchanged.
        if (stage.pluginID == builtInPluginID(BuiltInClipPlugin::imageOCR)) {
            stage.enabled = autoOCREnabled;
            break;
        }
    }
    return stages;
}

std::optional<PipelineStageList::Stages> PipelineStageList::moved(
    const Stages& current, const QString& id, int direction)
{
    // Positions are taken in run order, not in the order of `current`, and the returned list keeps
    // that sorted order.
    Stages stages = ClipPipelineStageConfiguration::sortedForRun(current);
    const auto found = std::find_if(stages.cbegin(), stages.cend(),
        [&id](const ClipPipelineStageConfiguration& stage) { return stage.id == id; });
    // Past this guard the list is non-empty, so the clamp's upper bound below is never negative.
    if (found == stages.cend()) {
        return std::nullopt;
    }
    const qint64 position = found - stages.cbegin();
    // Widened first, so no direction can overflow.
    const qint64 target = std::clamp<qint64>(position + direction, 0, stages.size() - 1);
    if (target == position) {
        return std::nullopt;
    }
    stages.swapItemsAt(position, target);
    for (qsizetype i = 0; i < stages.size(); ++i) {
        // After this step the orders are distinct and follow list position, whatever values the
        // stages held before.
        stages[i].order = static_cast<qint64>(i + 1) * 10;
    }
    return stages;
}

std::optional<PipelineStageList::Stages> PipelineStageList::updated(
    const Stages& current, const ClipPipelineStageConfiguration& stage)
{
    Stages stages = current;
    for (ClipPipelineStageConfiguration& existing : stages) {
        // Only the first stage with a matching id is replaced.
        if (existing.id == stage.id) {
            existing = stage;
            return stages;
        }
    }
    return std::nullopt;
}
