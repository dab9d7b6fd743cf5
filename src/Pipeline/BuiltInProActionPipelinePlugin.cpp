/*
 * Adapts one built-in action to a pipeline stage. process() builds an action context from the run,
 * runs the engine synchronously, then copies the result's metadata into a copy of the context and
 * appends an artifact. Text-producing actions also replace the current content with their trimmed
 * output, while the vocabulary action only records whether the word was new. Each successful stage
 * sets the completion bit, and a failed action returns the engine's description and changes
 * nothing.
 */
#include "Pipeline/BuiltInProActionPipelinePlugin.h"

#include "Pro/ProActionEngine.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The bit every completed built-in stage adds to the run's requested effects.
constexpr ClipPipelineEffects kStageCompleted { 8 };

// Yields bytes only for image content whose path is a regular file no larger than maxImageBytes;
// other content, and a missing, oversized or unopenable file, give none.
std::optional<QByteArray> readImage(const ClipPipelineContent& content)
{
    const auto* image = content.as<ClipPipelineContent::Image>();
    if (!image) {
        return std::nullopt;
    }
    const QFileInfo info(image->payloadPath);
    if (!info.isFile() || info.size() > BuiltInProActionPipelinePlugin::maxImageBytes) {
        return std::nullopt;
    }
    QFile file(image->payloadPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

struct TextArtifact
{
    const char* kind;
    const char* title;
};

// Kind and title of the artifact a text-producing action adds; summarize is the fallback, and
// process() builds the vocabulary artifact itself.
TextArtifact textArtifact(BuiltInClipPlugin plugin)
{
    switch (plugin) {
    case BuiltInClipPlugin::imageOCR:
        return { "ocr.text", "Text" };
    case BuiltInClipPlugin::translateText:
        return { "translation.text", "Translation" };
    case BuiltInClipPlugin::rewriteText:
        return { "rewrite.text", "AI Rewrite ready" };
    case BuiltInClipPlugin::summarizeText:
    case BuiltInClipPlugin::addToVocabulary:
        break;
    }
    return { "summary.text", "AI Summary ready" };
}

} // namespace

BuiltInProActionPipelinePlugin::BuiltInProActionPipelinePlugin(
    BuiltInClipPlugin builtInPlugin, const ProActionEngine& engine)
    : m_builtInPlugin(builtInPlugin)
    , m_engine(engine)
{ }

// Any value the switch does not return for, including an out-of-range one, ends up as
// addToVocabulary.
ProActionKind BuiltInProActionPipelinePlugin::actionKind(BuiltInClipPlugin plugin)
{
    switch (plugin) {
    case BuiltInClipPlugin::imageOCR:
        return ProActionKind::imageOCR;
    case BuiltInClipPlugin::translateText:
        return ProActionKind::translateText;
    case BuiltInClipPlugin::rewriteText:
        return ProActionKind::rewriteText;
    case BuiltInClipPlugin::summarizeText:
        return ProActionKind::summarizeText;
    case BuiltInClipPlugin::addToVocabulary:
        break;
    }
    return ProActionKind::addToVocabulary;
}

QString BuiltInProActionPipelinePlugin::id() const
{
    return builtInPluginID(m_builtInPlugin);
}

ClipPluginManifest BuiltInProActionPipelinePlugin::manifest() const
{
    return builtInManifest(m_builtInPlugin);
}

bool BuiltInProActionPipelinePlugin::canProcess(const ClipPipelineContext& context)
{
    if (m_builtInPlugin == BuiltInClipPlugin::imageOCR) {
        return context.current.as<ClipPipelineContent::Image>() != nullptr;
    }
    const std::optional<QString> text = context.currentText();
    return text && !text->trimmed().isEmpty();
}

Result<ClipPipelineContext, QString> BuiltInProActionPipelinePlugin::process(
    const ClipPipelineContext& context)
{
    ProActionContext input;
    // Post-capture runs count as copy triggers; every other trigger is manual.
    input.trigger = context.trigger == ClipPipelineTrigger::postCapture ? ProTriggerKind::onCopy
                                                                        : ProTriggerKind::manual;
    input.clipboardItem = context.originalClip;
    input.inputText = context.currentText();
    // When the current content has no text (an image, or media without a file), the clip's own
    // plain text is passed instead.
    if (!input.inputText) {
        input.inputText = context.originalClip.plainText;
    }
    input.inputImageData = readImage(context.current);
    input.sourceAppName = context.source.appName;

    const ProActionOutcome outcome = m_engine.run({ actionKind(m_builtInPlugin) }, input);
    if (!outcome) {
        return Result<ClipPipelineContext, QString>::failure(outcome.error().description);
    }
    const ProActionResult& result = outcome.value();

    ClipPipelineContext next = context;
    // Result metadata overwrites run metadata under the same key.
    for (auto it = result.metadata.cbegin(); it != result.metadata.cend(); ++it) {
        next.metadata.insert(it.key(), it.value());
    }

    if (m_builtInPlugin == BuiltInClipPlugin::addToVocabulary) {
        // The engine reports a repeated word as result "duplicate" in its metadata; any other
        // value counts as added.
        const bool duplicate
            = result.metadata.value(QStringLiteral("result")) == QLatin1String("duplicate");
        next.artifacts.append(ClipPipelineArtifact::make(QStringLiteral("vocabulary.result"),
            duplicate ? QStringLiteral("Already in vocabulary")
                      : QStringLiteral("Added to vocabulary"),
            context.current, id(), result.metadata));
    } else {
        const QString text = result.text.value_or(QString()).trimmed();
        // A blank output leaves the current content as it was and adds no artifact, yet the stage
        // still succeeds.
        if (!text.isEmpty()) {
            const TextArtifact artifact = textArtifact(m_builtInPlugin);
            next.current = ClipPipelineContent::text(text);
            next.artifacts.append(ClipPipelineArtifact::make(QString::fromLatin1(artifact.kind),
                QString::fromLatin1(artifact.title), ClipPipelineContent::text(text), id(),
                result.metadata));
        }
    }

    next.requestedEffects.insert(kStageCompleted);
    return next;
}
