/*
 * Creates a run's first context with a fresh id and nothing gathered yet.
 */
#include "Pipeline/ClipPipelineContext.h"

ClipPipelineContext ClipPipelineContext::make(ClipPipelineTrigger trigger, ClipItem clip,
    ClipPipelineSource source, std::optional<ClipPipelineContent> start)
{
    ClipPipelineContext context;
    context.runID = QUuid::createUuid();
    context.trigger = trigger;
    // Reads the clip before the next line moves it into originalClip.
    context.current = start ? std::move(*start) : ClipPipelineContent::fromClip(clip);
    context.originalClip = std::move(clip);
    context.source = std::move(source);
    return context;
}
