#pragma once

#include "Models/ClipPipelineStageConfiguration.h"
#include "Models/ClipPluginManifest.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The plugins built into the application, each with a fixed manifest. Stored by case name;
// identified by its manifest id, which no installed plugin may take.
enum class BuiltInClipPlugin {
    imageOCR,
    translateText,
    rewriteText,
    summarizeText,
    addToVocabulary
};

inline constexpr std::array<BuiltInClipPlugin, 5> allBuiltInClipPlugins {
    BuiltInClipPlugin::imageOCR,
    BuiltInClipPlugin::translateText,
    BuiltInClipPlugin::rewriteText,
    BuiltInClipPlugin::summarizeText,
    BuiltInClipPlugin::addToVocabulary,
};

// The case name: "imageOCR", "translateText", ...
QString rawValue(BuiltInClipPlugin plugin);
std::optional<BuiltInClipPlugin> builtInClipPluginFromRawValue(const QString& raw);

// The plugin's fixed manifest.
const ClipPluginManifest& builtInManifest(BuiltInClipPlugin plugin);

// The manifest id, e.g. "com.tovrelgard.brevanta.builtin.image-ocr".
QString builtInPluginID(BuiltInClipPlugin plugin);

// The built-in plugin whose manifest id is exactly `id`.
std::optional<BuiltInClipPlugin> builtInClipPluginForID(const QString& id);

// The five manifests in case order.
const QList<ClipPluginManifest>& builtInClipPluginManifests();

// The four default post-capture stages (image OCR, translation, summary, vocabulary; no
// rewrite), all switched off, each with a fresh upper-case UUID on every call.
QList<ClipPipelineStageConfiguration> defaultPostCaptureStages();

inline size_t qHash(BuiltInClipPlugin plugin, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(plugin), seed);
}
