#pragma once

#include "Pipeline/ClipPipelineContext.h"
#include "Pipeline/ClipPipelineFailurePolicy.h"
#include "Pipeline/ClipPipelinePlugin.h"
#include "Utils/Result.h"

#include <QList>
#include <QString>

#include <memory>

// Carries one context through an ordered list of plugins, stage by stage, and records how each
// stage ended. It knows nothing of clips, settings or banners. One runner serves one run; it is
// called on a worker thread and blocks while each stage works.
//
// A stage that does not apply is recorded as skipped. A failing stage is recorded as failed and
// leaves the context as it was before it: no artifact, metadata or effect of that stage
// survives. Under continueOnFailure the run goes on with the next plugin; under stopOnFailure it
// ends with that stage's error.
class ClipPipelineRunner
{
public:
    using PluginList = QList<std::shared_ptr<ClipPipelinePlugin>>;

    // The plugins in run order; the same plugin may appear more than once.
    ClipPipelineRunner(PluginList plugins, ClipPipelineFailurePolicy failurePolicy);

    const PluginList& plugins() const { return m_plugins; }
    ClipPipelineFailurePolicy failurePolicy() const { return m_failurePolicy; }

    // The context after every stage, with one stage result per plugin in plugin order. Fails
    // only under stopOnFailure, with the failing stage's description.
    Result<ClipPipelineContext, QString> run(ClipPipelineContext context) const;

private:
    PluginList m_plugins;
    ClipPipelineFailurePolicy m_failurePolicy;
};
