#pragma once

#include "Models/AppAction.h"
#include "Models/AppVisualTheme.h"
#include "Models/DrawerAnimationSpeed.h"
#include "Models/DrawerEdge.h"
#include "Pro/TranslationLanguage.h"

#include <QLatin1String>

// Every setting's key in the defaults store and its default, in declaration order: the one
// place both are written down. Readers of a setting's default (the settings store, the drawer's
// clamping, the history pruning) take it from here.
namespace Setting {

template<typename T> struct Entry
{
    QLatin1String key;
    T fallback;
};

// A shortcut is stored as two numbers under two keys; its default is the action's own.
struct ShortcutEntry
{
    QLatin1String keyCodeKey;
    QLatin1String modifiersKey;
    AppAction action;
};

inline constexpr Entry<AppVisualTheme> visualTheme { QLatin1String("visual_theme"),
    AppVisualTheme::glassNight };
inline constexpr Entry<DrawerEdge> drawerEdge { QLatin1String("drawer_edge"), DrawerEdge::right };
inline constexpr Entry<double> drawerWidth { QLatin1String("drawer_width"), 420 };
inline constexpr Entry<DrawerAnimationSpeed> drawerAnimationSpeed {
    QLatin1String("drawer_animation_speed"), DrawerAnimationSpeed::normal
};
inline constexpr Entry<bool> previewEnabled { QLatin1String("preview_enabled"), true };
inline constexpr Entry<double> previewHeight { QLatin1String("preview_height"), 260 };
inline constexpr ShortcutEntry toggleDrawerShortcut { QLatin1String(
                                                          "shortcut_toggle_drawer_keycode"),
    QLatin1String("shortcut_toggle_drawer_modifiers"), AppAction::toggleDrawer };
inline constexpr ShortcutEntry screenshotOCRShortcut { QLatin1String(
                                                           "shortcut_screenshot_ocr_keycode"),
    QLatin1String("shortcut_screenshot_ocr_modifiers"), AppAction::screenshotOCR };
inline constexpr Entry<bool> monitoringPaused { QLatin1String("monitoring_paused"), false };
inline constexpr Entry<int> historyMaxCount { QLatin1String("history_max_count"), 500 };
inline constexpr Entry<bool> dedupConsecutiveEnabled { QLatin1String("dedup_consecutive_enabled"),
    true };
inline constexpr Entry<bool> autoPasteEnabled { QLatin1String("auto_paste_enabled"), false };
inline constexpr Entry<bool> autoCloseDrawerEnabled { QLatin1String("auto_close_drawer_enabled"),
    true };
inline constexpr Entry<bool> launchAtLoginEnabled { QLatin1String("launch_at_login_enabled"),
    false };
inline constexpr Entry<const char*> ignoredAppListText { QLatin1String("ignored_app_list_text"),
    "" };
inline constexpr Entry<const char*> ignoredFileExtensionsText {
    QLatin1String("ignored_file_extensions_text"), ""
};
inline constexpr Entry<bool> autoOCRImagesEnabled { QLatin1String("auto_ocr_images_enabled"),
    false };
inline constexpr Entry<bool> proAIEnabled { QLatin1String("pro_ai_enabled"), true };
inline constexpr Entry<const char*> proAIBaseURL { QLatin1String("pro_ai_base_url"),
    "http://127.0.0.1:4000/v1" };
// The API key itself lives in the credential store; this key only holds what old versions left.
inline constexpr QLatin1String legacyProAIAPIKey("pro_ai_api_key");
inline constexpr Entry<const char*> proAIModel { QLatin1String("pro_ai_model"), "gpt-5.4-mini" };
inline constexpr Entry<TranslationLanguage> proTranslationSourceLanguage {
    QLatin1String("pro_translation_source_language"), TranslationLanguage::autoDetect
};
// Mirrors the target's display name; read only as a legacy source of the target.
inline constexpr QLatin1String proTranslationTargetLanguage("pro_translation_target_language");
// No fixed default: derived from the user's languages.
inline constexpr QLatin1String proTranslationTarget("pro_translation_target");
inline constexpr Entry<const char*> proOCRLanguagesText { QLatin1String("pro_ocr_languages_text"),
    "zh-Hans,en-US" };
// Default: every built-in plugin.
inline constexpr QLatin1String enabledPluginIDs("enabled_plugin_ids");
// Default: the built-in stages, seeded on the first start.
inline constexpr QLatin1String postCapturePipelineStages("post_capture_pipeline_stages");

} // namespace Setting
