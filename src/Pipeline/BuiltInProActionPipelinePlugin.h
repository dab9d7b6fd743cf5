#pragma once

#include "Models/BuiltInClipPlugin.h"
#include "Pipeline/ClipPipelinePlugin.h"
#include "Pro/ProActionKind.h"

class ProActionEngine;

// One built-in plugin seen as a pipeline stage: it turns the run's context into an action
// context, runs the plugin's one action on the shared engine and folds the result back into
// the run as metadata, an artifact and, for the text-producing actions, new current content.
//
// Holds no mutable state; any number of stages of any number of runs may share the engine.
// process() blocks on the action and reads the image payload file, so it runs on the action
// pool, never on the GUI thread.
class BuiltInProActionPipelinePlugin : public ClipPipelinePlugin
{
public:
    // The engine must outlive the stage.
    BuiltInProActionPipelinePlugin(BuiltInClipPlugin builtInPlugin, const ProActionEngine& engine);

    BuiltInClipPlugin builtInPlugin() const { return m_builtInPlugin; }
    static ProActionKind actionKind(BuiltInClipPlugin plugin);

    QString id() const override;
    ClipPluginManifest manifest() const override;
    // Image OCR applies to a picture only; every other plugin to a current text that is not
    // blank.
    bool canProcess(const ClipPipelineContext& context) override;
    // Fails with the action's own description; the given context is then left as it was.
    Result<ClipPipelineContext, QString> process(const ClipPipelineContext& context) override;

    // The largest picture read for recognition.
    static constexpr qint64 maxImageBytes = 256LL * 1024 * 1024;

private:
    BuiltInClipPlugin m_builtInPlugin;
    const ProActionEngine& m_engine;
};
