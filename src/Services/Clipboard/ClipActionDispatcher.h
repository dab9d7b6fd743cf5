#pragma once

#include "Models/BuiltInClipPlugin.h"
#include "Models/ClipItem.h"
#include "Pipeline/ClipPipelineContext.h"
#include "Pipeline/ClipPipelineRunner.h"
#include "Pro/ProActionResult.h"
#include "Services/Clipboard/ProBusyScope.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class ActiveWindow;
class ClipActionHost;
class ProActionEngine;
class ProActionPool;
class SettingsStore;

// The action half of the clipboard monitor: the monitor's action and pipeline methods
// (ClipboardMonitorService::runImageOCR and the five after it, documented there) forward here.
// Runs text recognition and AI translation on a clip, offers every captured clip to the enabled
// post-capture stages, publishes outcomes into the host's banner and result fields, and saves
// results as derived clips through the host.
//
// Lives on the GUI thread. A run is built here, executed as one job on the action pool (the
// runner, its stages and their actions block there) and finished here by a continuation, which
// alone touches the host. Only image recognition holds the busy state, through a ProBusyScope
// that the continuation ends, so no outcome can leave the program busy. Runs without recognition
// may overlap; the later write to the banner and results wins.
class ClipActionDispatcher : public QObject
{
    Q_OBJECT

public:
    // Everything given must outlive the dispatcher.
    ClipActionDispatcher(ClipActionHost& host, const SettingsStore& settings,
        ActiveWindow& activeWindow, const ProActionEngine& engine, ProActionPool& pool,
        QObject* parent = nullptr);
    ~ClipActionDispatcher() override;

    void runImageOCR(const ClipItem& clip);
    void runAITranslate(const ClipItem& clip);
    void publishSystemTranslation(const QString& text, const ClipItem& clip);
    void reportSystemTranslationFailure(const QString& message);
    void copyProResultToPasteboard(const std::optional<ClipItem>& clip);
    void runAutomaticOCRIfNeeded(const ClipItem& clip);

    // One post-capture run: at most one derived clip, from the newest text a stage produced.
    void runPostCapturePipeline(const ClipItem& clip);
    // The switched-on stages' built-in plugins, in stage order; duplicates kept.
    QList<BuiltInClipPlugin> enabledPostCapturePlugins(const ClipItem& clip) const;
    ClipPipelineRunner makePipelineRunner(const QList<BuiltInClipPlugin>& plugins) const;

    // Runs started and not yet finished.
    int runsInFlight() const { return m_runsInFlight; }

    // The one refusal shown when an AI action is asked for with the AI switch off.
    static QString aiSwitchedOffMessage();

Q_SIGNALS:
    // A run's outcome has been published (banner, result fields, any saved clip).
    void runFinished(ClipPipelineTrigger trigger);

private:
    using RunOutcome = Result<ClipPipelineContext, QString>;
    using Finish = std::function<void(const RunOutcome&)>;

    // Why the plugins may not run now, if they may not.
    std::optional<QString> refusal(const QList<BuiltInClipPlugin>& plugins) const;
    ClipPipelineContext makeContext(ClipPipelineTrigger trigger, const ClipItem& clip) const;
    void startRun(const QList<BuiltInClipPlugin>& plugins, ClipPipelineContext context,
        std::unique_ptr<ProBusyScope> busy, Finish finish);
    void endRun(quint64 run, ClipPipelineTrigger trigger, const std::function<void()>& publish);

    void handlePipelineTextResult(
        const ClipPipelineContext& context, const QString& emptyMessage, const QString& clipID);
    void handleProActionResult(const ProActionResult& result, const QString& title,
        const QString& emptyMessage, const QString& clipID);
    void saveProResultToHistory(const std::optional<ClipItem>& clip, const QString& successMessage);
    // The text clip a result is saved as.
    static ClipItem derivedClip(
        const QString& text, const std::optional<QString>& derivedFromClipID);

    ClipActionHost& m_host;
    const SettingsStore& m_settings;
    ActiveWindow& m_activeWindow;
    const ProActionEngine& m_engine;
    ProActionPool& m_pool;
    quint64 m_lastRun = 0;
    int m_runsInFlight = 0;
    // The busy state of runs in flight, by run; only ever touched on the GUI thread, so a job
    // that ends on a worker never ends a scope there.
    std::unordered_map<quint64, std::unique_ptr<ProBusyScope>> m_busyScopes;
};
