/*
 * Defines the built-in plugins. Their manifests are built once into a static list in enum order,
 * and that list is indexed by enum value to find a plugin's manifest and, from it, its id. Name
 * and id lookups search the enum array linearly with exact string matches. Default pipeline stages
 * are built anew on every call, each with a fresh id.
 */
#include "Models/BuiltInClipPlugin.h"

#include <QUuid>

namespace {

// Every built-in manifest gets schema 1, version "1.0.0", the builtin entrypoint and the
// postCapture and manual triggers. Its id is a fixed prefix followed by the suffix.
ClipPluginManifest makeManifest(const char* idSuffix, const char* name, const char* description,
    QStringList contentTypes, QStringList permissions)
{
    ClipPluginManifest manifest;
    manifest.schemaVersion = 1;
    manifest.id = QStringLiteral("com.tovrelgard.brevanta.builtin.") + QLatin1String(idSuffix);
    manifest.name = QString::fromUtf8(name);
    manifest.version = QStringLiteral("1.0.0");
    manifest.author = QStringLiteral("Tovrelgard");
    manifest.description = QString::fromUtf8(description);
    manifest.entrypoint = ClipPluginEntrypoint::builtin();
    manifest.triggers = { ClipPipelineTrigger::postCapture, ClipPipelineTrigger::manual };
    manifest.contentTypes = std::move(contentTypes);
    manifest.permissions = std::move(permissions);
    return manifest;
}

const QList<ClipPluginManifest>& manifestList()
{
    // A function-local static, built on the first call and initialized once even across threads.
    // The returned reference stays valid for the rest of the program.
    static const QList<ClipPluginManifest> manifests = [] {
        const QStringList textTypes { "text", "html", "rtf" };
        const QStringList derivingPermissions { "readCurrentContent", "writeDerivedContent",
            "showBanner" };
        // In case order.
        return QList<ClipPluginManifest> {
            makeManifest("image-ocr", "Image OCR", "Extract text from copied images.", { "image" },
                derivingPermissions),
            makeManifest("translate-text", "Translate Text",
                "Translate text using the configured AI provider.", textTypes, derivingPermissions),
            makeManifest("rewrite-text", "Rewrite Text",
                "Rewrite copied text with the configured AI provider.", textTypes,
                derivingPermissions),
            makeManifest("summarize-text", "Summarize Text",
                "Summarize copied text with the configured AI provider.", textTypes,
                derivingPermissions),
            makeManifest("add-to-vocabulary", "Add to Vocabulary",
                "Save the current text into the local vocabulary list.", textTypes,
                { "readCurrentContent", "storePluginData", "showBanner" }),
        };
    }();
    return manifests;
}

ClipPipelineStageConfiguration defaultStage(
    BuiltInClipPlugin plugin, qint64 order, QStringList contentTypes)
{
    ClipPipelineStageConfiguration stage;
    // A new random UUID on each call, without braces and upper-cased, so stages from separate
    // calls get different ids.
    stage.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    stage.pluginID = builtInPluginID(plugin);
    // Defaults start switched off and run only after capture, although the manifests also allow
    // manual runs. A failure does not stop the pipeline.
    stage.enabled = false;
    stage.order = order;
    stage.triggers = { ClipPipelineTrigger::postCapture };
    stage.contentTypes = std::move(contentTypes);
    stage.failurePolicy = QStringLiteral("continue");
    return stage;
}

} // namespace

QString rawValue(BuiltInClipPlugin plugin)
{
    switch (plugin) {
    case BuiltInClipPlugin::imageOCR:
        return QStringLiteral("imageOCR");
    case BuiltInClipPlugin::translateText:
        return QStringLiteral("translateText");
    case BuiltInClipPlugin::rewriteText:
        return QStringLiteral("rewriteText");
    case BuiltInClipPlugin::summarizeText:
        return QStringLiteral("summarizeText");
    case BuiltInClipPlugin::addToVocabulary:
        // Any value past the listed cases also yields "addToVocabulary".
        break;
    }
    return QStringLiteral("addToVocabulary");
}

std::optional<BuiltInClipPlugin> builtInClipPluginFromRawValue(const QString& raw)
{
    for (const BuiltInClipPlugin plugin : allBuiltInClipPlugins) {
        if (rawValue(plugin) == raw) {
            return plugin;
        }
    }
    return std::nullopt;
}

const ClipPluginManifest& builtInManifest(BuiltInClipPlugin plugin)
{
    // The enum's integer is the list index, so imageOCR, value 0, maps to the first manifest.
    return manifestList().at(static_cast<qsizetype>(plugin));
}

QString builtInPluginID(BuiltInClipPlugin plugin)
{
    return builtInManifest(plugin).id;
}

std::optional<BuiltInClipPlugin> builtInClipPluginForID(const QString& id)
{
    // Builds each id through the manifest lookup and compares case-sensitively. An id equal to no
    // built-in id yields nullopt.
    for (const BuiltInClipPlugin plugin : allBuiltInClipPlugins) {
        if (builtInPluginID(plugin) == id) {
            return plugin;
        }
    }
    return std::nullopt;
}

const QList<ClipPluginManifest>& builtInClipPluginManifests()
{
    return manifestList();
}

QList<ClipPipelineStageConfiguration> defaultPostCaptureStages()
{
    // Orders step by 10, from 10 to 40. Rewrite has no default stage, and the text stages take
    // only "text", though those manifests also accept html and rtf.
    return {
        defaultStage(BuiltInClipPlugin::imageOCR, 10, { "image" }),
        defaultStage(BuiltInClipPlugin::translateText, 20, { "text" }),
        defaultStage(BuiltInClipPlugin::summarizeText, 30, { "text" }),
        defaultStage(BuiltInClipPlugin::addToVocabulary, 40, { "text" }),
    };
}
