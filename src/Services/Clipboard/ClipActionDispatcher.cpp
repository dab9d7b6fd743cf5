/*
 * Runs text recognition, AI translation and post-capture pipelines on clips, then publishes their
 * outcomes through the host. Each action first checks the host's busy state and the settings.
 * startRun then builds a runner of built-in plugin stages and executes it as one job on the pool.
 * A continuation on this object's thread calls endRun, which takes out any busy scope held for
 * that run number, runs the action's finish callback and emits runFinished. Outcomes end in the
 * banner, the result fields, the clipboard, or a derived clip saved through the host.
 */
#include "Services/Clipboard/ClipActionDispatcher.h"

#include "Pipeline/BuiltInProActionPipelinePlugin.h"
#include "Platform/ActiveWindow.h"
#include "Pro/ProActionEngine.h"
#include "Pro/ProActionPool.h"
#include "Services/Clipboard/ClipActionHost.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"

#include <QFile>
#include <QFuture>

#include <algorithm>
#include <exception>

namespace {

// Kept as one value so the post-capture continuation can compare the current banner with it and
// tell whether its own recognition banner is still showing.
const QString kRunningImageOCR = QStringLiteral("Running image OCR...");
// Stamped as the source app on every clip built by derivedClip.
const QString kDerivedSourceApp = QStringLiteral("Brevanta Pro");

// The three built-in plugins that count as AI. refusal and runPostCapturePipeline test a plugin
// list with this against the AI switch in Settings.
bool usesAI(BuiltInClipPlugin plugin)
{
    return plugin == BuiltInClipPlugin::translateText || plugin == BuiltInClipPlugin::rewriteText
        || plugin == BuiltInClipPlugin::summarizeText;
}

// A picture taken from the clipboard and kept as a payload file that can still be opened; a
// copied image file is not one.
bool isReadableImageClip(const ClipItem& clip)
{
    // Only a media clip with a payload path and no document URL qualifies. The open is only a
    // test: the file closes again when the QFile goes out of scope.
    if (clip.type != ClipType::media || clip.documentURL() || !clip.payloadPath) {
        return false;
    }
    QFile file(*clip.payloadPath);
    return file.open(QIODevice::ReadOnly);
}

// The artifact kinds the post-capture continuation treats as a result worth saving; artifacts of
// any other kind are passed over.
bool isDerivedTextKind(const QString& kind)
{
    return kind == QLatin1String("ocr.text") || kind == QLatin1String("translation.text")
        || kind == QLatin1String("rewrite.text") || kind == QLatin1String("summary.text");
}

// An absent text stays absent, but a text of spaces becomes an empty string, which callers then
// treat as no result.
std::optional<QString> trimmed(const std::optional<QString>& text)
{
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

ClipActionDispatcher::ClipActionDispatcher(ClipActionHost& host, const SettingsStore& settings,
    ActiveWindow& activeWindow, const ProActionEngine& engine, ProActionPool& pool, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_settings(settings)
    , m_activeWindow(activeWindow)
    , m_engine(engine)
    , m_pool(pool)
{ }

ClipActionDispatcher::~ClipActionDispatcher()
{
    // The host is going too; nobody is left to see the state, and it must not be told.
    for (auto& [run, scope] : m_busyScopes) {
        scope->release();
    }
}

QString ClipActionDispatcher::aiSwitchedOffMessage()
{
    return QStringLiteral("AI features are switched off in Settings.");
}

void ClipActionDispatcher::runImageOCR(const ClipItem& clip)
{
    // An action already holding the busy state makes this call do nothing, not even set a banner.
    if (m_host.proBusyState()) {
        return;
    }
    // The busy state is taken before the checks. Each early return below destroys `busy`, ending
    // the state again, and leaves the refusal in the banner in place of the running message.
    auto busy = m_host.holdBusy(ProBusyKind::imageOCR);
    m_host.setBannerMessage(kRunningImageOCR);

    if (!isReadableImageClip(clip)) {
        m_host.setBannerMessage(QStringLiteral("Select an image clip to run OCR."));
        return;
    }
    const QList<BuiltInClipPlugin> plugins { BuiltInClipPlugin::imageOCR };
    if (const std::optional<QString> refused = refusal(plugins)) {
        m_host.setBannerMessage(QStringLiteral("Image OCR failed: ") + *refused);
        return;
    }
    // The scope moves into startRun, which keeps it until endRun. The continuation copies only the
    // clip's id, not the referenced clip.
    startRun(plugins, makeContext(ClipPipelineTrigger::manual, clip), std::move(busy),
        [this, clipID = clip.id](const RunOutcome& outcome) {
            if (!outcome) {
                m_host.setBannerMessage(QStringLiteral("Image OCR failed: ") + outcome.error());
                return;
            }
            // A recognition that could not run (its language data missing, say) is a failure
            // with its own reason, not a picture without text.
            for (const ClipPipelineStageResult& stage : outcome.value().stageResults) {
                if (stage.status == ClipPipelineStageStatus::failed && stage.message) {
                    m_host.setBannerMessage(QStringLiteral("Image OCR failed: ") + *stage.message);
                    return;
                }
            }
            handlePipelineTextResult(
                outcome.value(), QStringLiteral("No text found in image."), clipID);
        });
}

void ClipActionDispatcher::runAITranslate(const ClipItem& clip)
{
    if (m_host.proBusyState()) {
        return;
    }
    // Same pattern as recognition: busy first, so a refusal below releases it when `busy` goes out
    // of scope.
    auto busy = m_host.holdBusy(ProBusyKind::aiTranslate);
    m_host.setBannerMessage(QStringLiteral("Translating text with AI..."));

    if (!m_settings.proAIEnabled()) {
        m_host.setBannerMessage(aiSwitchedOffMessage());
        return;
    }
    // A clip with no text counts as empty, as does one of whitespace only.
    if (clip.plainText.value_or(QString()).trimmed().isEmpty()) {
        m_host.setBannerMessage(QStringLiteral("Select a text clip to translate."));
        return;
    }
    // Clears the shown result before the failure banner, so an earlier result is not left beside
    // the failure message.
    auto failed = [this](const QString& description) {
        m_host.setProResult(std::nullopt, std::nullopt, std::nullopt);
        m_host.setBannerMessage(QStringLiteral("AI Translate failed: ") + description);
    };
    const QList<BuiltInClipPlugin> plugins { BuiltInClipPlugin::translateText };
    if (const std::optional<QString> refused = refusal(plugins)) {
        failed(*refused);
        return;
    }
    startRun(plugins, makeContext(ClipPipelineTrigger::manual, clip), std::move(busy),
        [this, failed, clipID = clip.id](const RunOutcome& outcome) {
            if (!outcome) {
                failed(outcome.error());
                return;
            }
            handlePipelineTextResult(
                outcome.value(), QStringLiteral("No translated text returned."), clipID);
        });
}

void ClipActionDispatcher::publishSystemTranslation(const QString& text, const ClipItem& clip)
{
    // The trimmed text is shown even when empty; only then does the banner say nothing came back,
    // otherwise the banner is cleared.
    const QString result = text.trimmed();
    m_host.setProResult(QStringLiteral("Translation"), result, clip.id);
    m_host.setBannerMessage(result.isEmpty()
            ? std::optional<QString>(QStringLiteral("No translated text returned."))
            : std::nullopt);
}

void ClipActionDispatcher::reportSystemTranslationFailure(const QString& message)
{
    m_host.setProResult(std::nullopt, std::nullopt, std::nullopt);
    m_host.setBannerMessage(QStringLiteral("System translation failed: ") + message);
}

void ClipActionDispatcher::copyProResultToPasteboard(const std::optional<ClipItem>& clip)
{
    const std::optional<QString> text = m_host.proResultText();
    // This test uses the untrimmed text while the save trims it. A result of only spaces is
    // therefore still copied, then the save answers "No result to save."
    if (!text || text->isEmpty()) {
        m_host.setBannerMessage(QStringLiteral("No result to copy."));
        return;
    }
    // On the clipboard first: a failed save still leaves the text there.
    m_host.writeOwnText(*text);
    saveProResultToHistory(clip, QStringLiteral("Result copied and saved."));
}

void ClipActionDispatcher::saveProResultToHistory(
    const std::optional<ClipItem>& clip, const QString& successMessage)
{
    const QString text = m_host.proResultText().value_or(QString()).trimmed();
    if (text.isEmpty()) {
        m_host.setBannerMessage(QStringLiteral("No result to save."));
        return;
    }
    // A result shown for another clip (or for none) is not filed under the selected clip.
    std::optional<QString> derivedFrom;
    if (clip && m_host.proResultClipID() == clip->id) {
        derivedFrom = clip->id;
    }
    // The writer stores, prunes and refreshes; the banner follows its outcome.
    m_host.saveClip(derivedClip(text, derivedFrom),
        [this, successMessage](const Result<void, RepositoryError>& saved) {
            if (!saved) {
                m_host.reportFailure(AppLog::clipboard(),
                    QStringLiteral("Saving derived pro result failed: ")
                        + saved.error().description(),
                    QStringLiteral("Failed to save result."));
                return;
            }
            m_host.setBannerMessage(successMessage);
        });
}

void ClipActionDispatcher::runAutomaticOCRIfNeeded(const ClipItem& clip)
{
    const QList<ClipPipelineStageConfiguration> stages = m_settings.postCapturePipelineStages();
    // Any enabled stage, not only recognition, is enough to go on; per-stage trigger and plugin
    // checks come later in enabledPostCapturePlugins.
    const bool anyEnabled = std::any_of(stages.cbegin(), stages.cend(),
        [](const ClipPipelineStageConfiguration& stage) { return stage.enabled; });
    // Saved results are never offered again: a stage would feed on its own output.
    if (!anyEnabled || clip.origin == ClipOrigin::proDerived) {
        return;
    }
    // Queued, so the pipeline starts on a later event-loop turn with its own copy of the clip,
    // after the caller has returned.
    QMetaObject::invokeMethod(
        this, [this, clip] { runPostCapturePipeline(clip); }, Qt::QueuedConnection);
}

QList<BuiltInClipPlugin> ClipActionDispatcher::enabledPostCapturePlugins(const ClipItem&) const
{
    // A stage passes only if it is enabled, has the postCapture trigger, and its plugin id is in
    // the enabled set. An id with no built-in plugin is skipped silently.
    const QSet<QString> enabledPluginIDs = m_settings.enabledPluginIDs();
    QList<ClipPipelineStageConfiguration> enabled;
    for (const ClipPipelineStageConfiguration& stage : m_settings.postCapturePipelineStages()) {
        if (stage.enabled) {
            enabled.append(stage);
        }
    }
    QList<BuiltInClipPlugin> plugins;
    for (const ClipPipelineStageConfiguration& stage :
        ClipPipelineStageConfiguration::sortedForRun(enabled)) {
        if (!stage.triggers.contains(ClipPipelineTrigger::postCapture)
            || !enabledPluginIDs.contains(stage.pluginID)) {
            continue;
        }
        if (const std::optional<BuiltInClipPlugin> plugin
            = builtInClipPluginForID(stage.pluginID)) {
            plugins.append(*plugin);
        }
    }
    return plugins;
}

ClipPipelineRunner ClipActionDispatcher::makePipelineRunner(
    const QList<BuiltInClipPlugin>& plugins) const
{
    // Each plugin becomes its own stage sharing m_engine. With continueOnFailure a failed stage
    // does not stop later ones, which is why continuations inspect stageResults themselves.
    ClipPipelineRunner::PluginList stages;
    for (const BuiltInClipPlugin plugin : plugins) {
        stages.append(std::make_shared<BuiltInProActionPipelinePlugin>(plugin, m_engine));
    }
    return ClipPipelineRunner(std::move(stages), ClipPipelineFailurePolicy::continueOnFailure);
}

void ClipActionDispatcher::runPostCapturePipeline(const ClipItem& clip)
{
    // A clip captured while an action holds the busy state is not processed, now or later.
    if (m_host.proBusyState()) {
        return;
    }
    const QList<BuiltInClipPlugin> plugins = enabledPostCapturePlugins(clip);
    if (plugins.isEmpty()) {
        return;
    }
    // Only a run that includes recognition holds the busy state; any other post-capture run goes
    // ahead without it and may overlap others.
    std::unique_ptr<ProBusyScope> busy;
    if (plugins.contains(BuiltInClipPlugin::imageOCR)) {
        busy = m_host.holdBusy(ProBusyKind::imageOCR);
        m_host.setBannerMessage(kRunningImageOCR);
    }
    // Returning here drops `busy` at the end of scope, and the AI message replaces the recognition
    // banner just set.
    if (std::any_of(plugins.cbegin(), plugins.cend(), usesAI) && !m_settings.proAIEnabled()) {
        m_host.setBannerMessage(aiSwitchedOffMessage());
        return;
    }
    // Read before `busy` is moved away, after which it is always null.
    const bool holdsRecognition = busy != nullptr;
    startRun(plugins, makeContext(ClipPipelineTrigger::postCapture, clip), std::move(busy),
        [this, holdsRecognition, clipID = clip.id](const RunOutcome& outcome) {
            if (!outcome) {
                m_host.setBannerMessage(
                    QStringLiteral("Post-copy pipeline failed: ") + outcome.error());
                return;
            }
            const ClipPipelineContext& context = outcome.value();
            // Artifacts are walked newest first, and the first derived-text kind decides alone.
            // For example, with ocr.text then translation.text, the translation is saved. If that
            // artifact holds no text, the loop breaks and nothing is saved.
            for (auto it = context.artifacts.crbegin(); it != context.artifacts.crend(); ++it) {
                if (!isDerivedTextKind(it->kind)) {
                    continue;
                }
                if (const auto* text = it->content.as<ClipPipelineContent::Text>()) {
                    ProActionResult result;
                    result.text = text->text;
                    result.shouldSaveToHistory = true;
                    handleProActionResult(
                        result, it->title, QStringLiteral("No text returned."), clipID);
                    return;
                }
                break;
            }
            // Reached only when no derived text was published; the banner then depends on whether
            // any stage succeeded.
            const bool anySucceeded = std::any_of(context.stageResults.cbegin(),
                context.stageResults.cend(), [](const ClipPipelineStageResult& stage) {
                    return stage.status == ClipPipelineStageStatus::succeeded;
                });
            if (anySucceeded) {
                m_host.setBannerMessage(QStringLiteral("Post-copy pipeline complete."));
            } else if (holdsRecognition && m_host.bannerMessage() == kRunningImageOCR) {
                // Nothing was recognised (a text copy skips the image stage): the banner this
                // run wrote would otherwise claim recognition is still going on.
                m_host.setBannerMessage(std::nullopt);
            }
        });
}

std::optional<QString> ClipActionDispatcher::refusal(const QList<BuiltInClipPlugin>& plugins) const
{
    // A disabled plugin is reported before the AI switch, so with both problems the user sees the
    // disabled-plugin message.
    const QSet<QString> enabledPluginIDs = m_settings.enabledPluginIDs();
    for (const BuiltInClipPlugin plugin : plugins) {
        if (!enabledPluginIDs.contains(builtInPluginID(plugin))) {
            return QStringLiteral("This plugin is disabled in Settings.");
        }
    }
    if (std::any_of(plugins.cbegin(), plugins.cend(), usesAI) && !m_settings.proAIEnabled()) {
        return aiSwitchedOffMessage();
    }
    return std::nullopt;
}

ClipPipelineContext ClipActionDispatcher::makeContext(
    ClipPipelineTrigger trigger, const ClipItem& clip) const
{
    ClipPipelineSource source;
    source.appName = clip.sourceApp;
    // The bundle identifier is read from whatever application is active when the run starts, while
    // the app name is the one stored with the clip.
    source.bundleIdentifier = m_activeWindow.activeApplication().identifier;
    source.capturedAt = clip.createdAt;
    return ClipPipelineContext::make(trigger, clip, source);
}

void ClipActionDispatcher::startRun(const QList<BuiltInClipPlugin>& plugins,
    ClipPipelineContext context, std::unique_ptr<ProBusyScope> busy, Finish finish)
{
    // Run numbers start at 1 and only grow; they key m_busyScopes. m_runsInFlight rises here and
    // falls only in endRun.
    const quint64 run = ++m_lastRun;
    ++m_runsInFlight;
    if (busy) {
        m_busyScopes.emplace(run, std::move(busy));
    }
    const ClipPipelineTrigger trigger = context.trigger;
    // The job owns its runner and the moved context. Any exception becomes a failure outcome, so
    // the continuation always receives a RunOutcome.
    m_pool
        .run([runner = makePipelineRunner(plugins), context = std::move(context)]() -> RunOutcome {
            try {
                return runner.run(context);
            } catch (const std::exception& error) {
                return RunOutcome::failure(QString::fromLocal8Bit(error.what()));
            } catch (...) {
                return RunOutcome::failure(QStringLiteral("The action stopped unexpectedly."));
            }
        })
        .then(this,
            [this, run, trigger, finish = std::move(finish)](const RunOutcome& outcome) {
                // Every failed stage is logged whatever the action; a failed outcome yields an
                // empty list and no stage lines.
                for (const ClipPipelineStageResult& stage :
                    outcome ? outcome.value().stageResults : QList<ClipPipelineStageResult>()) {
                    if (stage.status == ClipPipelineStageStatus::failed) {
                        qCWarning(AppLog::clipboard(), "Pipeline stage failed: %s",
                            qUtf8Printable(stage.pluginID + QStringLiteral(": ")
                                + stage.message.value_or(QString())));
                    }
                }
                endRun(run, trigger, [&] { finish(outcome); });
            })
        .onCanceled(this, [this, run, trigger] { endRun(run, trigger, [] {}); });
}

void ClipActionDispatcher::endRun(
    quint64 run, ClipPipelineTrigger trigger, const std::function<void()>& publish)
{
    // Taken out first: the busy state ends with this scope, whatever publish() does.
    std::unique_ptr<ProBusyScope> busy;
    if (auto it = m_busyScopes.find(run); it != m_busyScopes.end()) {
        busy = std::move(it->second);
        m_busyScopes.erase(it);
    }
    // The count drops before publish(), so the finish callback already sees this run as ended.
    --m_runsInFlight;
    publish();
    // Released only after publish(), so the outcome is in place before the busy state lifts and
    // before runFinished reaches listeners.
    busy.reset();
    Q_EMIT runFinished(trigger);
}

void ClipActionDispatcher::handlePipelineTextResult(
    const ClipPipelineContext& context, const QString& emptyMessage, const QString& clipID)
{
    // In a one-stage run the newest text is what the stage produced, under its own title.
    for (auto it = context.artifacts.crbegin(); it != context.artifacts.crend(); ++it) {
        if (const auto* text = it->content.as<ClipPipelineContent::Text>()) {
            const QString result = text->text.trimmed();
            m_host.setProResult(it->title, result, clipID);
            m_host.setBannerMessage(
                result.isEmpty() ? std::optional<QString>(emptyMessage) : std::nullopt);
            return;
        }
    }
    // No text artifact at all: only the banner changes, and any earlier result stays in the result
    // fields.
    m_host.setBannerMessage(emptyMessage);
}

void ClipActionDispatcher::handleProActionResult(const ProActionResult& result,
    const QString& title, const QString& emptyMessage, const QString& clipID)
{
    const std::optional<QString> text = trimmed(result.text);
    // The result fields take the trimmed text even when it is absent or empty; only the banner
    // marks that case.
    m_host.setProResult(title, text, clipID);
    if (!text || text->isEmpty()) {
        m_host.setBannerMessage(emptyMessage);
        return;
    }
    // Order is clipboard, then history, then the paste keystroke, so the keystroke follows the
    // clipboard write.
    if (result.shouldCopyToPasteboard) {
        m_host.writeOwnText(*text);
    }
    if (result.shouldSaveToHistory) {
        // A failed save here is only logged; the banner is still cleared below, since the save's
        // outcome arrives later.
        m_host.saveClip(derivedClip(*text, clipID), [](const Result<void, RepositoryError>& saved) {
            if (!saved) {
                qCCritical(AppLog::clipboard(), "Pro result insert failed: %s",
                    qUtf8Printable(saved.error().description()));
            }
        });
    }
    if (result.shouldPasteImmediately) {
        m_host.sendPasteKeystroke();
    }
    m_host.setBannerMessage(std::nullopt);
}

ClipItem ClipActionDispatcher::derivedClip(
    const QString& text, const std::optional<QString>& derivedFromClipID)
{
    ClipItem clip;
    // Each call makes a fresh id and time. The hash is taken over the UTF-8 bytes, and the
    // proDerived origin keeps runAutomaticOCRIfNeeded from running stages on this clip again.
    clip.id = ClipItem::newId();
    clip.createdAt = ClipItem::now();
    clip.type = ClipType::text;
    clip.plainText = text;
    clip.sourceApp = kDerivedSourceApp;
    clip.isPinned = false;
    clip.contentHash = ClipboardParser::hash(text.toUtf8());
    clip.origin = ClipOrigin::proDerived;
    clip.derivedFromClipID = derivedFromClipID;
    return clip;
}
