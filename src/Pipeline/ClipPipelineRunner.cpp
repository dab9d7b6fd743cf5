/*
 * Runs each plugin in list order against one context and appends a stage result with UTC start and
 * end times for every plugin reached. A plugin whose canProcess refuses is recorded as skipped and
 * process is not called. A success replaces the whole context with the plugin's output. A failure
 * either ends the run at once or is recorded while the earlier context carries on.
 */
#include "Pipeline/ClipPipelineRunner.h"

#include <QDateTime>

ClipPipelineRunner::ClipPipelineRunner(PluginList plugins, ClipPipelineFailurePolicy failurePolicy)
    : m_plugins(std::move(plugins))
    , m_failurePolicy(failurePolicy)
{ }

Result<ClipPipelineContext, QString> ClipPipelineRunner::run(ClipPipelineContext context) const
{
    for (const std::shared_ptr<ClipPipelinePlugin>& plugin : m_plugins) {
        ClipPipelineStageResult stage;
        stage.pluginID = plugin->id();
        stage.startedAt = QDateTime::currentDateTimeUtc();

        if (!plugin->canProcess(context)) {
            stage.status = ClipPipelineStageStatus::skipped;
            stage.endedAt = QDateTime::currentDateTimeUtc();
            context.stageResults.append(stage);
            continue;
        }

        Result<ClipPipelineContext, QString> processed = plugin->process(context);
        stage.endedAt = QDateTime::currentDateTimeUtc();
        if (processed) {
            // The plugin's output replaces the context wholesale, so the stage record must be
            // appended after this assignment; appending it before would drop it.
            context = std::move(processed).value();
            stage.status = ClipPipelineStageStatus::succeeded;
            context.stageResults.append(stage);
            continue;
        }

        if (m_failurePolicy == ClipPipelineFailurePolicy::stopOnFailure) {
            // Only the error comes back; the stage results gathered so far go with the discarded
            // context.
            return Result<ClipPipelineContext, QString>::failure(processed.error());
        }
        // The context from before the stage goes on; only the record of the failure is added.
        stage.status = ClipPipelineStageStatus::failed;
        stage.message = processed.error();
        context.stageResults.append(stage);
    }
    return context;
}
