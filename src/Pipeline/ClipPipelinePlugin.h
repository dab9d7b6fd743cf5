#pragma once

#include "Models/ClipPluginManifest.h"
#include "Pipeline/ClipPipelineContext.h"
#include "Utils/Result.h"

#include <QString>

// The contract of one pipeline stage. A run calls these one after another on a worker thread,
// never the GUI thread, so an implementation may block (for an HTTP request or text
// recognition) but must not touch GUI-thread objects.
class ClipPipelinePlugin
{
public:
    virtual ~ClipPipelinePlugin() = default;

    // The plugin's manifest id, written into each stage result.
    virtual QString id() const = 0;
    virtual ClipPluginManifest manifest() const = 0;

    // Whether the plugin applies to the run as it stands.
    virtual bool canProcess(const ClipPipelineContext& context) = 0;

    // The context after this stage, or the failure's user-facing description.
    virtual Result<ClipPipelineContext, QString> process(const ClipPipelineContext& context) = 0;
};
