/*
 * Tests the settings store over in-memory defaults and keyring stores, and at the end over a real
 * JSON defaults file. It covers the values seen at first start and the one-time upgrades of the
 * theme, the drawer shortcut and the API key. It also covers the per-setting rules by which
 * ill-kinded or out-of-range stored values read as defaults while staying stored, and the order of
 * storing and signalling on assignment. The API key goes only to the keyring. Tests therefore call
 * waitForApiKeyStorage before checking the key or the keyring's log.
 */
#include "Settings/SettingsStore.h"

#include "Models/BuiltInClipPlugin.h"
#include "Platform/JsonDefaultsStore.h"
#include "Settings/SettingsStoreFixture.h"
#include "Support/FailingCredentialStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace {

TEST_F(SettingsStoreTest, FirstStartHasEveryDefaultAndWritesOnlyThemeAndStages)
{
    // Nothing is seeded, so every getter shows its built-in default.
    const auto store = makeStore();

    EXPECT_EQ(store->visualTheme(), AppVisualTheme::glassNight);
    EXPECT_EQ(store->drawerEdge(), DrawerEdge::right);
    EXPECT_EQ(store->drawerWidth(), 420.0);
    EXPECT_EQ(store->drawerAnimationSpeed(), DrawerAnimationSpeed::normal);
    EXPECT_TRUE(store->previewEnabled());
    EXPECT_EQ(store->previewHeight(), 260.0);
    EXPECT_EQ(store->toggleDrawerShortcut(), (AppShortcut { 9, 0x300 }));
    EXPECT_EQ(store->screenshotOCRShortcut(), (AppShortcut { 15, 0xA00 }));
    EXPECT_FALSE(store->monitoringPaused());
    EXPECT_EQ(store->historyMaxCount(), 500);
    EXPECT_TRUE(store->dedupConsecutiveEnabled());
    EXPECT_FALSE(store->autoPasteEnabled());
    EXPECT_TRUE(store->autoCloseDrawerEnabled());
    EXPECT_FALSE(store->launchAtLoginEnabled());
    EXPECT_EQ(store->ignoredAppListText(), QString());
    EXPECT_EQ(store->ignoredFileExtensionsText(), QString());
    EXPECT_FALSE(store->autoOCRImagesEnabled());
    EXPECT_TRUE(store->proAIEnabled());
    EXPECT_EQ(store->proAIBaseURL(), QStringLiteral("http://127.0.0.1:4000/v1"));
    EXPECT_EQ(store->proAIAPIKey(), QString());
    EXPECT_EQ(store->proAIModel(), QStringLiteral("gpt-5.4-mini"));
    EXPECT_EQ(store->proTranslationSourceLanguage(), TranslationLanguage::autoDetect);
    EXPECT_EQ(store->proTranslationTarget(), TranslationLanguage::english);
    EXPECT_EQ(store->proTranslationTargetLanguage(), QStringLiteral("English"));
    EXPECT_EQ(store->proOCRLanguagesText(), QStringLiteral("zh-Hans,en-US"));
    EXPECT_EQ(store->enabledPluginIDs(),
        QSet<QString>({ kImageOCR, kTranslate, kRewrite, kSummarize, kVocabulary }));
    EXPECT_EQ(store->apiKeyStorageWarning(), std::nullopt);

    // Only the theme and the stage list are written at first start, in that order. Every other
    // default is held in memory and not stored.
    EXPECT_EQ(defaults.changedKeys(), QStringList({ QStringLiteral("visual_theme"), kStagesKey }));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("visual_theme")), QStringLiteral("glassNight"));
    // Key loading finishes before the keyring's log is read. With no item and no legacy copy, the
    // store only reads.
    store->waitForApiKeyStorage();
    EXPECT_EQ(credentials.operations(), QStringList { QStringLiteral("read") })
        << "an empty keyring stays empty";

    // The seeded stages: the four defaults, image recognition off as the legacy switch was.
    const auto stored = decodeStages(*defaults.bytesValue(kStagesKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, store->postCapturePipelineStages());
    QStringList plugins;
    // The default stages all have upper-case ids and run with orders 10 to 40. The rewrite plugin
    // is enabled by default but has no default stage.
    for (const auto& s : ClipPipelineStageConfiguration::sortedForRun(*stored)) {
        plugins.append(s.pluginID);
        EXPECT_FALSE(s.enabled);
        EXPECT_EQ(s.id, s.id.toUpper());
    }
    EXPECT_EQ(plugins, QStringList({ kImageOCR, kTranslate, kSummarize, kVocabulary }));
    EXPECT_EQ(ordersInRunOrder(*stored), QList<qint64>({ 10, 20, 30, 40 }));
}

TEST_F(SettingsStoreTest, ThemeUpgradeRewritesAnythingButACaseName)
{
    struct Case
    {
        const char* name;
        std::optional<DefaultsValue> stored;
        AppVisualTheme expected;
        bool rewritten;
    };
    // Only the exact names glassDay and glassNight stay untouched. The legacy light becomes
    // glassDay. Every other value, including wrong case, trailing blanks, a non-string and a
    // missing entry, becomes glassNight and is written back.
    const Case cases[] = {
        { "legacy light", str("light"), AppVisualTheme::glassDay, true },
        { "day", str("glassDay"), AppVisualTheme::glassDay, false },
        { "night", str("glassNight"), AppVisualTheme::glassNight, false },
        { "unknown", str("Dark"), AppVisualTheme::glassNight, true },
        { "wrong case", str("GlassDay"), AppVisualTheme::glassNight, true },
        { "trailing blank", str("glassDay "), AppVisualTheme::glassNight, true },
        { "not a string", boolean(true), AppVisualTheme::glassNight, true },
        { "absent", std::nullopt, AppVisualTheme::glassNight, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        // A valid stage list is seeded so that the only write the store can make is the theme's.
        store.seed(kStagesKey,
            bytes(ClipPipelineStageConfiguration::encodeList(
                { stage(QStringLiteral("S"), kImageOCR, 10) })));
        if (c.stored) {
            store.seed(QStringLiteral("visual_theme"), *c.stored);
        }
        InMemoryCredentialStore keyring;
        SettingsStore settings(store, keyring, {});
        EXPECT_EQ(settings.visualTheme(), c.expected);
        EXPECT_EQ(store.changedKeys().contains(QStringLiteral("visual_theme")), c.rewritten);
        if (c.rewritten) {
            // A rewritten theme is stored under the same raw name rawValue gives for it.
            EXPECT_EQ(store.stringValue(QStringLiteral("visual_theme")), rawValue(c.expected));
        }
    }
}

TEST_F(SettingsStoreTest, OnlyTheOldOptionSpaceToggleIsUpgraded)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> keyCode;
        std::optional<qint64> modifiers;
        AppShortcut expected;
        bool rewritten;
    };
    // Only key 49 together with mask 0x800 is rewritten to the default. Either half alone, or
    // either half with a different partner, is kept.
    const Case cases[] = {
        { "option space", 49, 0x800, { 9, 0x300 }, true },
        { "command space", 49, 0x100, { 49, 0x100 }, false },
        { "space, default mask", 49, std::nullopt, { 49, 0x300 }, false },
        { "option, default key", std::nullopt, 0x800, { 9, 0x800 }, false },
        { "custom", 40, 0x900, { 40, 0x900 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        seedSettledStore(store);
        if (c.keyCode) {
            store.seed(QStringLiteral("shortcut_toggle_drawer_keycode"), integer(*c.keyCode));
        }
        if (c.modifiers) {
            store.seed(QStringLiteral("shortcut_toggle_drawer_modifiers"), integer(*c.modifiers));
        }
        InMemoryCredentialStore keyring;
        SettingsStore settings(store, keyring, {});
        EXPECT_EQ(settings.toggleDrawerShortcut(), c.expected);
        if (c.rewritten) {
            // Both halves are written, key code first.
            EXPECT_EQ(store.changedKeys(),
                QStringList({ QStringLiteral("shortcut_toggle_drawer_keycode"),
                    QStringLiteral("shortcut_toggle_drawer_modifiers") }));
            EXPECT_EQ(store.integerValue(QStringLiteral("shortcut_toggle_drawer_keycode")), 9);
            EXPECT_EQ(
                store.integerValue(QStringLiteral("shortcut_toggle_drawer_modifiers")), 0x300);
        } else {
            EXPECT_TRUE(store.changedKeys().isEmpty());
        }
    }
}

// A mask without Super, Shift, Alt or Ctrl would grab a bare key for the whole desktop.
TEST_F(SettingsStoreTest, AStoredShortcutWithoutAModifierReadsAsTheDefault)
{
    struct Case
    {
        const char* name;
        qint64 keyCode;
        qint64 modifiers;
        AppShortcut toggle;
        AppShortcut screenshot;
    };
    // When the mask holds none of the accepted modifiers, the stored pair reads wholly as the
    // default pair. A mask outside the 32-bit range instead reads as the default mask, while the
    // stored key is kept.
    const Case cases[] = {
        { "no bits", 9, 0, { 9, 0x300 }, { 15, 0xA00 } },
        { "only a bit without a key", 40, 0x100000, { 9, 0x300 }, { 15, 0xA00 } },
        { "caps lock bit only", 40, 0x400, { 9, 0x300 }, { 15, 0xA00 } },
        { "mask out of range reads as the default mask", 40, qint64(1) << 33, { 40, 0x300 },
            { 40, 0xA00 } },
        { "negative mask", 40, -1, { 40, 0x300 }, { 40, 0xA00 } },
        { "one modifier is enough", 40, 0x200, { 40, 0x200 }, { 40, 0x200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        seedSettledStore(store);
        store.seed(QStringLiteral("shortcut_toggle_drawer_keycode"), integer(c.keyCode));
        store.seed(QStringLiteral("shortcut_toggle_drawer_modifiers"), integer(c.modifiers));
        store.seed(QStringLiteral("shortcut_screenshot_ocr_keycode"), integer(c.keyCode));
        store.seed(QStringLiteral("shortcut_screenshot_ocr_modifiers"), integer(c.modifiers));
        InMemoryCredentialStore keyring;
        SettingsStore settings(store, keyring, {});
        EXPECT_EQ(settings.toggleDrawerShortcut(), c.toggle);
        EXPECT_EQ(settings.screenshotOCRShortcut(), c.screenshot);
        EXPECT_TRUE(store.changedKeys().isEmpty()) << "the stored value stays for the user";
    }
}

// Values the program cannot use read as their defaults, or stay as stored where the rule keeps
// them, and loading writes none of them back.
TEST_F(SettingsStoreTest, StoredValuesReadByTheirRulesWithoutBeingRewritten)
{
    using Check = std::function<void(const SettingsStore&)>;
    struct Case
    {
        const char* name;
        QString key;
        DefaultsValue stored;
        Check check;
    };
    // 2 to the power 33 lies beyond both the signed and the unsigned 32-bit range.
    const qint64 above32 = qint64(1) << 33;
    // Wrong kinds read as the default. The exceptions are that an integer is accepted where a
    // double is read, and a double is truncated where an integer is read, so 10.7 gives 10. Zero
    // and negatives fall back for history, but only zero does for the width. Enum strings must
    // match a raw value exactly, in lower case.
    const Case cases[] = {
        { "preview switch as a string", QStringLiteral("preview_enabled"), str("false"),
            [](const SettingsStore& s) { EXPECT_TRUE(s.previewEnabled()); } },
        { "preview switch off", QStringLiteral("preview_enabled"), boolean(false),
            [](const SettingsStore& s) { EXPECT_FALSE(s.previewEnabled()); } },
        { "zero width", QStringLiteral("drawer_width"), dbl(0),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerWidth(), 420.0); } },
        { "negative width stays", QStringLiteral("drawer_width"), dbl(-50),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerWidth(), -50.0); } },
        { "width as an integer", QStringLiteral("drawer_width"), integer(300),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerWidth(), 300.0); } },
        { "width as a string", QStringLiteral("drawer_width"), str("300"),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerWidth(), 420.0); } },
        { "zero preview height", QStringLiteral("preview_height"), integer(0),
            [](const SettingsStore& s) { EXPECT_EQ(s.previewHeight(), 260.0); } },
        { "history of ten", QStringLiteral("history_max_count"), integer(10),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 10); } },
        { "history zero", QStringLiteral("history_max_count"), integer(0),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 500); } },
        { "negative history", QStringLiteral("history_max_count"), integer(-1),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 500); } },
        { "history beyond int", QStringLiteral("history_max_count"), integer(above32),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 500); } },
        { "history as a double", QStringLiteral("history_max_count"), dbl(10.7),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 10); } },
        { "history as a bool", QStringLiteral("history_max_count"), boolean(true),
            [](const SettingsStore& s) { EXPECT_EQ(s.historyMaxCount(), 500); } },
        { "negative key code", QStringLiteral("shortcut_toggle_drawer_keycode"), integer(-1),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.toggleDrawerShortcut(), (AppShortcut { 9, 0x300 }));
            } },
        { "key code beyond 32 bits", QStringLiteral("shortcut_screenshot_ocr_keycode"),
            integer(above32),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.screenshotOCRShortcut(), (AppShortcut { 15, 0xA00 }));
            } },
        { "largest mask", QStringLiteral("shortcut_screenshot_ocr_modifiers"),
            integer(0xFFFFFFFFLL),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.screenshotOCRShortcut(), (AppShortcut { 15, 0xFFFFFFFF }));
            } },
        { "mask as a string", QStringLiteral("shortcut_toggle_drawer_modifiers"), str("768"),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.toggleDrawerShortcut(), (AppShortcut { 9, 0x300 }));
            } },
        { "edge in capitals", QStringLiteral("drawer_edge"), str("LEFT"),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerEdge(), DrawerEdge::right); } },
        { "edge left", QStringLiteral("drawer_edge"), str("left"),
            [](const SettingsStore& s) { EXPECT_EQ(s.drawerEdge(), DrawerEdge::left); } },
        { "speed in capitals", QStringLiteral("drawer_animation_speed"), str("Slow"),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.drawerAnimationSpeed(), DrawerAnimationSpeed::normal);
            } },
        { "speed slow", QStringLiteral("drawer_animation_speed"), str("slow"),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.drawerAnimationSpeed(), DrawerAnimationSpeed::slow);
            } },
        { "dedup as a number", QStringLiteral("dedup_consecutive_enabled"), integer(0),
            [](const SettingsStore& s) { EXPECT_TRUE(s.dedupConsecutiveEnabled()); } },
        { "paused", QStringLiteral("monitoring_paused"), boolean(true),
            [](const SettingsStore& s) { EXPECT_TRUE(s.monitoringPaused()); } },
        { "empty model stays", QStringLiteral("pro_ai_model"), str(""),
            [](const SettingsStore& s) { EXPECT_EQ(s.proAIModel(), QString()); } },
        { "base URL as a list", QStringLiteral("pro_ai_base_url"), strings({ QStringLiteral("x") }),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.proAIBaseURL(), QStringLiteral("http://127.0.0.1:4000/v1"));
            } },
        { "source by display name", QStringLiteral("pro_translation_source_language"),
            str("Japanese"),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.proTranslationSourceLanguage(), TranslationLanguage::autoDetect);
            } },
        { "source by raw value", QStringLiteral("pro_translation_source_language"), str("german"),
            [](const SettingsStore& s) {
                EXPECT_EQ(s.proTranslationSourceLanguage(), TranslationLanguage::german);
            } },
        { "no plugin enabled", QStringLiteral("enabled_plugin_ids"), strings({}),
            [](const SettingsStore& s) { EXPECT_TRUE(s.enabledPluginIDs().isEmpty()); } },
        { "plugin ids as a string", QStringLiteral("enabled_plugin_ids"), str("x"),
            [](const SettingsStore& s) { EXPECT_EQ(s.enabledPluginIDs().size(), 5); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        seedSettledStore(store);
        // Seeded after the settled values, so each case can override one of them.
        store.seed(c.key, c.stored);
        InMemoryCredentialStore keyring;
        SettingsStore settings(store, keyring, {});
        c.check(settings);
        // Reading a value by its rules never writes. The stored value is still exactly the seeded
        // one.
        EXPECT_TRUE(store.changedKeys().isEmpty());
        EXPECT_EQ(store.value(c.key), c.stored);
    }
}

TEST_F(SettingsStoreTest, EveryAssignmentStoresThenSignalsAlsoWhenUnchanged)
{
    seedSettled();
    const auto store = makeStore();
    SettingsStore& s = *store;

    using Connect = std::function<QMetaObject::Connection(std::function<void()>)>;
    struct Case
    {
        const char* name;
        Connect connect;
        std::function<void()> assign;
        QStringList keys;
        // The number of keys already written when the property's own signal fires. -1 means all of
        // them.
        qsizetype keysAtSignal = -1;
    };
// Connects the named signal to a slot that drops the signal's arguments, so every case can use the
// same counting lambda.
#define SIGNAL_OF(signal)                                                                          \
    [&s](std::function<void()> f) { return QObject::connect(&s, &SettingsStore::signal, f); }
    // Each case assigns the value the store already holds. A write and a signal must follow
    // anyway.
    const Case cases[] = {
        { "theme", SIGNAL_OF(visualThemeChanged), [&] { s.setVisualTheme(s.visualTheme()); },
            { QStringLiteral("visual_theme") } },
        { "edge", SIGNAL_OF(drawerEdgeChanged), [&] { s.setDrawerEdge(DrawerEdge::right); },
            { QStringLiteral("drawer_edge") } },
        { "width", SIGNAL_OF(drawerWidthChanged), [&] { s.setDrawerWidth(420); },
            { QStringLiteral("drawer_width") } },
        { "speed", SIGNAL_OF(drawerAnimationSpeedChanged),
            [&] { s.setDrawerAnimationSpeed(DrawerAnimationSpeed::normal); },
            { QStringLiteral("drawer_animation_speed") } },
        { "preview", SIGNAL_OF(previewEnabledChanged), [&] { s.setPreviewEnabled(true); },
            { QStringLiteral("preview_enabled") } },
        { "preview height", SIGNAL_OF(previewHeightChanged), [&] { s.setPreviewHeight(260); },
            { QStringLiteral("preview_height") } },
        { "toggle shortcut", SIGNAL_OF(toggleDrawerShortcutChanged),
            [&] { s.setToggleDrawerShortcut(s.toggleDrawerShortcut()); },
            { QStringLiteral("shortcut_toggle_drawer_keycode"),
                QStringLiteral("shortcut_toggle_drawer_modifiers") } },
        { "screenshot shortcut", SIGNAL_OF(screenshotOCRShortcutChanged),
            [&] { s.setScreenshotOCRShortcut(s.screenshotOCRShortcut()); },
            { QStringLiteral("shortcut_screenshot_ocr_keycode"),
                QStringLiteral("shortcut_screenshot_ocr_modifiers") } },
        { "paused", SIGNAL_OF(monitoringPausedChanged), [&] { s.setMonitoringPaused(false); },
            { QStringLiteral("monitoring_paused") } },
        { "history", SIGNAL_OF(historyMaxCountChanged), [&] { s.setHistoryMaxCount(500); },
            { QStringLiteral("history_max_count") } },
        { "dedup", SIGNAL_OF(dedupConsecutiveEnabledChanged),
            [&] { s.setDedupConsecutiveEnabled(true); },
            { QStringLiteral("dedup_consecutive_enabled") } },
        { "auto paste", SIGNAL_OF(autoPasteEnabledChanged), [&] { s.setAutoPasteEnabled(false); },
            { QStringLiteral("auto_paste_enabled") } },
        { "auto close", SIGNAL_OF(autoCloseDrawerEnabledChanged),
            [&] { s.setAutoCloseDrawerEnabled(true); },
            { QStringLiteral("auto_close_drawer_enabled") } },
        { "login", SIGNAL_OF(launchAtLoginEnabledChanged),
            [&] { s.setLaunchAtLoginEnabled(false); },
            { QStringLiteral("launch_at_login_enabled") } },
        { "ignored apps", SIGNAL_OF(ignoredAppListTextChanged),
            [&] { s.setIgnoredAppListText(QString()); },
            { QStringLiteral("ignored_app_list_text") } },
        { "ignored extensions", SIGNAL_OF(ignoredFileExtensionsTextChanged),
            [&] { s.setIgnoredFileExtensionsText(QString()); },
            { QStringLiteral("ignored_file_extensions_text") } },
        { "auto OCR", SIGNAL_OF(autoOCRImagesEnabledChanged),
            [&] { s.setAutoOCRImagesEnabled(false); },
            { QStringLiteral("auto_ocr_images_enabled") } },
        { "AI switch", SIGNAL_OF(proAIEnabledChanged), [&] { s.setProAIEnabled(true); },
            { QStringLiteral("pro_ai_enabled") } },
        { "base URL", SIGNAL_OF(proAIBaseURLChanged), [&] { s.setProAIBaseURL(s.proAIBaseURL()); },
            { QStringLiteral("pro_ai_base_url") } },
        { "model", SIGNAL_OF(proAIModelChanged), [&] { s.setProAIModel(s.proAIModel()); },
            { QStringLiteral("pro_ai_model") } },
        { "source", SIGNAL_OF(proTranslationSourceLanguageChanged),
            [&] { s.setProTranslationSourceLanguage(TranslationLanguage::autoDetect); },
            { QStringLiteral("pro_translation_source_language") } },
        { "target", SIGNAL_OF(proTranslationTargetChanged),
            [&] { s.setProTranslationTarget(s.proTranslationTarget()); },
            { QStringLiteral("pro_translation_target"),
                QStringLiteral("pro_translation_target_language") },
            1 },
        { "target mirror alone", SIGNAL_OF(proTranslationTargetLanguageChanged),
            [&] { s.setProTranslationTargetLanguage(s.proTranslationTargetLanguage()); },
            { QStringLiteral("pro_translation_target_language") } },
        { "OCR languages", SIGNAL_OF(proOCRLanguagesTextChanged),
            [&] { s.setProOCRLanguagesText(s.proOCRLanguagesText()); },
            { QStringLiteral("pro_ocr_languages_text") } },
        { "plugin ids", SIGNAL_OF(enabledPluginIDsChanged),
            [&] { s.setEnabledPluginIDs(s.enabledPluginIDs()); },
            { QStringLiteral("enabled_plugin_ids") } },
        { "stages", SIGNAL_OF(postCapturePipelineStagesChanged),
            [&] { s.setPostCapturePipelineStages(s.postCapturePipelineStages()); },
            { kStagesKey } },
    };
#undef SIGNAL_OF
    // The target is the only case with a mirror. It writes its own key and signals, and only then
    // writes the display name, so one key is stored at its signal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.clearLog();
        int signals = 0;
        QStringList storedWhenSignalled;
        const auto connection = c.connect([&] {
            ++signals;
            // Snapshot of the written keys at the moment the slot runs.
            storedWhenSignalled = defaults.changedKeys();
        });
        QSignalSpy anyChange(&s, &SettingsStore::changed);
        c.assign();
        // Disconnecting before the next case keeps this slot from counting that case's signals.
        QObject::disconnect(connection);

        EXPECT_EQ(signals, 1);
        EXPECT_GE(anyChange.count(), 1);
        // The property's own keys are stored before its signal; the target's mirror follows it.
        const qsizetype atSignal = c.keysAtSignal < 0 ? c.keys.size() : c.keysAtSignal;
        EXPECT_EQ(storedWhenSignalled, c.keys.mid(0, atSignal));
        EXPECT_EQ(defaults.changedKeys(), c.keys);
    }
    // After the loop, each value is stored as its own kind: the edge as its raw string, the width
    // as a double and the history count as an integer.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("drawer_edge")), QStringLiteral("right"));
    EXPECT_TRUE(std::holds_alternative<double>(*defaults.value(QStringLiteral("drawer_width"))));
    EXPECT_TRUE(
        std::holds_alternative<qint64>(*defaults.value(QStringLiteral("history_max_count"))));
    // The toggle mask still holds its default after being reassigned unchanged.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("shortcut_toggle_drawer_modifiers")), 0x300);
}

TEST_F(SettingsStoreTest, HandlersSeeTheNewValueAlreadyHeld)
{
    seedSettled();
    const auto store = makeStore();
    std::optional<bool> seen;
    QObject::connect(store.get(), &SettingsStore::monitoringPausedChanged,
        [&](bool value) { seen = store->monitoringPaused() && value; });
    store->setMonitoringPaused(true);
    EXPECT_EQ(seen, true);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("monitoring_paused")), true);
}

TEST_F(SettingsStoreTest, TranslationTargetComesFromRawValueThenOldNameThenLanguages)
{
    struct Case
    {
        const char* name;
        std::optional<DefaultsValue> target;
        std::optional<DefaultsValue> legacyName;
        QStringList preferred;
        TranslationLanguage expected;
    };
    // The stored raw value wins. If it is missing or unknown, the legacy display name is tried,
    // which must match exactly with no padding. Failing both, the preferred languages decide. So
    // zh-TW gives traditional Chinese, zh-Hans-CN gives simplified Chinese and de gives English.
    const Case cases[] = {
        { "raw value", str("japanese"), str("French"), {}, TranslationLanguage::japanese },
        { "raw auto", str("auto"), std::nullopt, {}, TranslationLanguage::autoDetect },
        { "unknown raw, old name", str("Japanese"), str("Korean"), {},
            TranslationLanguage::korean },
        { "old display name", std::nullopt, str("Japanese"), {}, TranslationLanguage::japanese },
        { "old name in lower case", std::nullopt, str("japanese"), { QStringLiteral("zh-TW") },
            TranslationLanguage::traditionalChinese },
        { "old name with a blank", std::nullopt, str("Japanese "), { QStringLiteral("de") },
            TranslationLanguage::english },
        { "old name Auto Detect", std::nullopt, str("Auto Detect"),
            { QStringLiteral("zh-Hans-CN") }, TranslationLanguage::simplifiedChinese },
        { "nothing stored", std::nullopt, std::nullopt, { QStringLiteral("zh-HK") },
            TranslationLanguage::traditionalChinese },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        seedSettledStore(store);
        if (c.target) {
            store.seed(QStringLiteral("pro_translation_target"), *c.target);
        }
        if (c.legacyName) {
            store.seed(QStringLiteral("pro_translation_target_language"), *c.legacyName);
        }
        InMemoryCredentialStore keyring;
        SettingsStore settings(store, keyring, c.preferred);
        EXPECT_EQ(settings.proTranslationTarget(), c.expected);
        // The mirror always reads as the display name of whatever target was chosen.
        EXPECT_EQ(settings.proTranslationTargetLanguage(), displayName(c.expected));
        // Choosing the target from fallbacks writes nothing back.
        EXPECT_TRUE(store.changedKeys().isEmpty());
    }
}

TEST_F(SettingsStoreTest, AssigningTheTargetStoresItsRawValueThenItsName)
{
    seedSettled();
    const auto store = makeStore();
    defaults.clearLog();
    QStringList order;
    QObject::connect(store.get(), &SettingsStore::proTranslationTargetChanged,
        [&] { order.append(QStringLiteral("target")); });
    QObject::connect(store.get(), &SettingsStore::proTranslationTargetLanguageChanged,
        [&](const QString& name) { order.append(name); });
    store->setProTranslationTarget(TranslationLanguage::german);
    // The target's signal comes before the name's, and the name's signal carries the display name.
    EXPECT_EQ(order, QStringList({ QStringLiteral("target"), QStringLiteral("German") }));
    EXPECT_EQ(defaults.changedKeys(),
        QStringList({ QStringLiteral("pro_translation_target"),
            QStringLiteral("pro_translation_target_language") }));
    EXPECT_EQ(
        defaults.stringValue(QStringLiteral("pro_translation_target")), QStringLiteral("german"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("pro_translation_target_language")),
        QStringLiteral("German"));
}

TEST_F(SettingsStoreTest, LegacyApiKeyMovesToTheKeyringAndLeavesTheDefaults)
{
    seedSettled();
    defaults.seed(kLegacyKey, str("sk-test"));
    const auto store = makeStore();
    QSignalSpy loadedSpy(store.get(), &SettingsStore::apiKeyLoaded);
    store->waitForApiKeyStorage();
    // apiKeyLoaded fires once, after the keyring read and the move are done.
    EXPECT_EQ(loadedSpy.count(), 1);
    EXPECT_TRUE(store->isApiKeyLoaded());
    EXPECT_EQ(store->proAIAPIKey(), QStringLiteral("sk-test"));
    EXPECT_EQ(credentials.secret(), QStringLiteral("sk-test"));
    // The key is read, then written into the keyring. The legacy copy leaves the defaults only
    // after that write succeeds, as the failing-keyring test shows.
    EXPECT_EQ(
        credentials.operations(), QStringList({ QStringLiteral("read"), QStringLiteral("write") }));
    EXPECT_FALSE(defaults.contains(kLegacyKey));
    EXPECT_EQ(store->proAIConfig().apiKey, QStringLiteral("sk-test"));
}

TEST_F(SettingsStoreTest, ApiKeyLoadingRules)
{
    struct Case
    {
        const char* name;
        std::optional<QString> keyring;
        std::optional<DefaultsValue> legacy;
        QString expectedKey;
        bool legacyRemains;
    };
    // A keyring item is never overwritten by a legacy copy. An empty legacy string is simply
    // removed. A non-string legacy value is neither used nor removed.
    const Case cases[] = {
        { "keyring item wins over the legacy copy", QStringLiteral("sk-keyring"), str("sk-old"),
            QStringLiteral("sk-keyring"), false },
        { "empty legacy copy is dropped", std::nullopt, str(""), QString(), false },
        { "keyring item, no legacy", QStringLiteral("sk-keyring"), std::nullopt,
            QStringLiteral("sk-keyring"), false },
        { "legacy copy of the wrong kind stays", std::nullopt, integer(42), QString(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryDefaultsStore store;
        seedSettledStore(store);
        if (c.legacy) {
            store.seed(kLegacyKey, *c.legacy);
        }
        // The keyring starts holding the case's item, or none when it is nullopt.
        InMemoryCredentialStore keyring(c.keyring);
        SettingsStore settings(store, keyring, {});
        settings.waitForApiKeyStorage();
        EXPECT_EQ(settings.proAIAPIKey(), c.expectedKey);
        EXPECT_EQ(store.contains(kLegacyKey), c.legacyRemains);
        EXPECT_EQ(keyring.operations(), QStringList { QStringLiteral("read") })
            << "loading neither writes nor deletes a keyring item";
        // The keyring's item is left exactly as it started.
        EXPECT_EQ(keyring.secret(), c.keyring);
    }
}

TEST_F(SettingsStoreTest, AssigningTheApiKeyWritesOrDeletesTheItemOnly)
{
    seedSettled();
    const auto store = makeStore();
    defaults.clearLog();
    QSignalSpy keySpy(store.get(), &SettingsStore::proAIAPIKeyChanged);

    store->setProAIAPIKey(QStringLiteral("sk-new"));
    store->waitForApiKeyStorage();
    EXPECT_EQ(credentials.secret(), QStringLiteral("sk-new"));
    // Assigning the same key again still writes to the keyring and still signals.
    store->setProAIAPIKey(QStringLiteral("sk-new"));
    store->waitForApiKeyStorage();
    // An empty key removes the keyring item instead of writing an empty one.
    store->setProAIAPIKey(QString());
    store->waitForApiKeyStorage();
    EXPECT_EQ(credentials.secret(), std::nullopt);
    EXPECT_EQ(credentials.operations(),
        QStringList({ QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("write"),
            QStringLiteral("remove") }));
    // All three assignments signal, including the one that repeats the key.
    EXPECT_EQ(keySpy.count(), 3);
    EXPECT_TRUE(defaults.changedKeys().isEmpty()) << "the key never reaches the defaults store";
    EXPECT_EQ(store->apiKeyStorageWarning(), std::nullopt);
}

TEST_F(SettingsStoreTest, UnwritableKeyringKeepsTheKeyForTheRunAndSaysSo)
{
    seedSettled();
    defaults.seed(kLegacyKey, str("sk-legacy"));
    // This keyring answers reads with no item but fails every write.
    FailingCredentialStore keyring(FailingCredentialStore::Reads::answerNoItem);
    SettingsStore store(defaults, keyring, {});
    store.waitForApiKeyStorage();

    // The move was tried and failed: the only copy on disk stays where it was.
    EXPECT_EQ(
        keyring.operations(), QStringList({ QStringLiteral("read"), QStringLiteral("write") }));
    EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-legacy"));
    EXPECT_EQ(defaults.stringValue(kLegacyKey), QStringLiteral("sk-legacy"));

    QSignalSpy warnings(&store, &SettingsStore::apiKeyStorageWarningChanged);
    // A key typed while the keyring fails is held in memory and used in the AI config. The warning
    // is set and signalled once, and the key is not stored in the defaults.
    store.setProAIAPIKey(QStringLiteral("sk-typed"));
    store.waitForApiKeyStorage();
    EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-typed"));
    EXPECT_EQ(store.proAIConfig().apiKey, QStringLiteral("sk-typed"));
    EXPECT_EQ(store.apiKeyStorageWarning(),
        QStringLiteral("Could not save the API key to the system keyring; it is kept for this "
                       "session only."));
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(defaults.stringValue(kLegacyKey), QStringLiteral("sk-legacy"));
    // No defaults entry other than the untouched legacy copy may hold the typed key.
    for (const QString& key : defaults.keys()) {
        if (key != kLegacyKey) {
            EXPECT_NE(defaults.stringValue(key), QStringLiteral("sk-typed")) << key.toStdString();
        }
    }
}

TEST_F(SettingsStoreTest, KeyringReadErrorUsesTheLegacyCopyButMovesNothing)
{
    seedSettled();
    defaults.seed(kLegacyKey, str("sk-legacy"));
    // A failed read means the keyring's contents are unknown. The store uses the legacy copy with
    // the session-only warning and does not try a write.
    FailingCredentialStore keyring(FailingCredentialStore::Reads::fail);
    SettingsStore store(defaults, keyring, {});
    store.waitForApiKeyStorage();
    EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-legacy"));
    EXPECT_EQ(store.apiKeyStorageWarning(), SettingsStore::apiKeyNotSavedMessage())
        << "the key in use is held for this session only";
    EXPECT_EQ(keyring.operations(), QStringList { QStringLiteral("read") });
    EXPECT_TRUE(defaults.contains(kLegacyKey));
}

TEST_F(SettingsStoreTest, SuccessfulAssignmentRetiresALegacyCopyLeftByAFailedMove)
{
    seedSettled();
    defaults.seed(kLegacyKey, str("sk-legacy"));
    FailingCredentialStore broken(FailingCredentialStore::Reads::answerNoItem);
    {
        // This first store is destroyed at the end of the block, before the next store is built
        // over the same defaults.
        SettingsStore store(defaults, broken, {});
        store.waitForApiKeyStorage();
    }
    ASSERT_TRUE(defaults.contains(kLegacyKey));

    // The keyring works again in a later run that could not read it at start.
    InMemoryCredentialStore working;
    SettingsStore store(defaults, working, {});
    store.waitForApiKeyStorage();
    ASSERT_FALSE(defaults.contains(kLegacyKey)) << "moved at this start";

    // A legacy copy that appears again after start must also be removed when the key is assigned
    // successfully.
    defaults.seed(kLegacyKey, str("sk-legacy"));
    store.setProAIAPIKey(QString());
    store.waitForApiKeyStorage();
    EXPECT_FALSE(defaults.contains(kLegacyKey))
        << "a cleared key must not come back from the old copy";
}

TEST_F(SettingsStoreTest, AIConfigurationIsRawButItsCompletenessIsTrimmed)
{
    seedSettled();
    const auto store = makeStore();
    // proAIConfig passes the values on untrimmed.
    store->setProAIBaseURL(QStringLiteral(" http://x "));
    store->setProAIModel(QStringLiteral("m "));
    store->setProAIAPIKey(QStringLiteral("   "));
    EXPECT_EQ(store->proAIConfig(),
        (OpenAICompatibleConfig {
            QStringLiteral(" http://x "), QStringLiteral("   "), QStringLiteral("m ") }));
    // Completeness trims before checking emptiness, so a key of only spaces, or a model of only a
    // tab, counts as missing.
    EXPECT_FALSE(store->hasConfiguredAITranslation());
    store->setProAIAPIKey(QStringLiteral("sk"));
    EXPECT_TRUE(store->hasConfiguredAITranslation());
    store->setProAIModel(QStringLiteral("\t"));
    EXPECT_FALSE(store->hasConfiguredAITranslation());
}

TEST_F(SettingsStoreTest, PluginSwitchesRewriteTheSortedIdListEveryTime)
{
    seedSettled();
    defaults.seed(QStringLiteral("enabled_plugin_ids"), strings({ QStringLiteral("b") }));
    const auto store = makeStore();
    defaults.clearLog();

    // Disabling an id that was never enabled still rewrites the whole list.
    store->setPluginEnabled(false, QStringLiteral("not-there"));
    EXPECT_EQ(defaults.changedKeys(), QStringList { QStringLiteral("enabled_plugin_ids") });
    store->setPluginEnabled(true, QStringLiteral("\U0001F600"));
    store->setPluginEnabled(true, QStringLiteral("\uFF21"));
    store->setPluginEnabled(true, QStringLiteral("a"));
    // Code-point order: U+FF21 before U+1F600, which UTF-16 order would swap.
    EXPECT_EQ(defaults.stringArrayValue(QStringLiteral("enabled_plugin_ids")),
        QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\uFF21"),
            QStringLiteral("\U0001F600") }));
    store->setPluginEnabled(false, QStringLiteral("b"));
    EXPECT_FALSE(store->enabledPluginIDs().contains(QStringLiteral("b")));

    SettingsStore reread(defaults, credentials, {});
    // A reread store sees the same set, which shows the sorted list round-trips.
    EXPECT_EQ(reread.enabledPluginIDs(), store->enabledPluginIDs());
}

// The same rules over the real file, written by hand the way a user or an older version could
// have left it.
class SettingsFileTest : public ::testing::Test
{
protected:
    // The JSON store's file sits in a subdirectory of the temporary directory, which QTemporaryDir
    // removes when the fixture is destroyed.
    QString path() const { return m_dir.path() + QStringLiteral("/Vellisent/defaults.json"); }

    void writeFile(const QByteArray& bytes)
    {
        // Creates the subdirectory so the hand-written file can be put in place before any store
        // exists.
        QDir().mkpath(m_dir.path() + QStringLiteral("/Vellisent"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QJsonObject fileObject() const
    {
        QFile file(path());
        // A missing or unreadable file reads as an empty object, so comparisons fail instead of
        // crashing.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    QTemporaryDir m_dir;
    InMemoryCredentialStore credentials;
};

TEST_F(SettingsFileTest, WrongKindsAndOutOfRangeNumbersStartWithDefaultsAndStayOnDisk)
{
    // Bytes are kept in the file as base64 text, under a bytes type tag.
    const QByteArray stages
        = ClipPipelineStageConfiguration::encodeList({ stage(QStringLiteral("S"), kImageOCR, 10) })
              .toBase64();
    // Each entry wraps a value with a type tag. Here monitoring_paused is a bare value without the
    // wrapper, and drawer_edge carries a bool tag. The dedup switch's bool tag holds a string, and
    // the key code and mask are out of range.
    const QByteArray text = QByteArray(R"({
        "visual_theme": { "type": "string", "value": "glassDay" },
        "post_capture_pipeline_stages": { "type": "bytes", "value": "@STAGES@" },
        "preview_enabled": { "type": "string", "value": "false" },
        "drawer_width": { "type": "string", "value": "300" },
        "history_max_count": { "type": "integer", "value": -20 },
        "shortcut_toggle_drawer_keycode": { "type": "integer", "value": 1099511627776 },
        "shortcut_toggle_drawer_modifiers": { "type": "integer", "value": -1 },
        "monitoring_paused": true,
        "drawer_edge": { "type": "bool", "value": true },
        "pro_ai_model": { "type": "integer", "value": 5 },
        "dedup_consecutive_enabled": { "type": "bool", "value": "no" },
        "preview_height": { "type": "double", "value": 180.5 },
        "launch_at_login_enabled": { "type": "bool", "value": true },
        "enabled_plugin_ids": { "type": "stringArray", "value": ["b", "a"] }
    })")
                                .replace("@STAGES@", stages);
    writeFile(text);

    // flush writes any pending changes to the file, so the bytes below show what the store wrote.
    JsonDefaultsStore defaults(path());
    SettingsStore store(defaults, credentials, {});
    defaults.flush();
    // glassDay is a current name and the stage list decodes, so neither first-start write is due.
    EXPECT_EQ(store.visualTheme(), AppVisualTheme::glassDay);
    EXPECT_TRUE(store.previewEnabled());
    EXPECT_EQ(store.drawerWidth(), 420.0);
    EXPECT_EQ(store.historyMaxCount(), 500);
    // An out-of-range key code and a negative mask each read as their own default, giving the
    // default pair.
    EXPECT_EQ(store.toggleDrawerShortcut(), (AppShortcut { 9, 0x300 }));
    EXPECT_FALSE(store.monitoringPaused());
    EXPECT_EQ(store.drawerEdge(), DrawerEdge::right);
    EXPECT_EQ(store.proAIModel(), QStringLiteral("gpt-5.4-mini"));
    EXPECT_TRUE(store.dedupConsecutiveEnabled());
    // Well-formed values beside them are read as usual.
    EXPECT_EQ(store.previewHeight(), 180.5);
    EXPECT_TRUE(store.launchAtLoginEnabled());
    EXPECT_EQ(
        store.enabledPluginIDs(), QSet<QString>({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(store.postCapturePipelineStages(),
        (QList<ClipPipelineStageConfiguration> { stage(QStringLiteral("S"), kImageOCR, 10) }));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text) << "nothing was due for an upgrade, so nothing was written";
    file.close();

    // Changing one setting replaces only that value; the other bad values stay for the user.
    store.setHistoryMaxCount(50);
    defaults.flush();
    // The file should equal the original object with only history_max_count replaced by a
    // well-formed integer entry.
    QJsonObject expected = QJsonDocument::fromJson(text).object();
    expected.insert(QStringLiteral("history_max_count"),
        QJsonObject { { QStringLiteral("type"), QStringLiteral("integer") },
            { QStringLiteral("value"), 50 } });
    EXPECT_EQ(fileObject(), expected);
}

TEST_F(SettingsFileTest, TruncatedFileStartsWithDefaultsAndIsMovedAsideBeforeTheFirstWrite)
{
    // The JSON is cut off mid-key, so the file cannot be parsed.
    const QByteArray truncated = R"({"drawer_edge": {"type": "string", "value": "left"}, "histo)";
    writeFile(truncated);

    JsonDefaultsStore defaults(path());
    SettingsStore store(defaults, credentials, {});
    // The left edge in the broken file is never read. The store starts from its defaults.
    EXPECT_EQ(store.drawerEdge(), DrawerEdge::right);
    defaults.flush();

    // The first start's theme write was the first write: the old file went aside first.
    const QStringList aside = QDir(m_dir.path() + QStringLiteral("/Vellisent"))
                                  .entryList({ QStringLiteral("defaults.json.corrupt-*") });
    // Exactly one aside copy exists, and it holds the truncated bytes unchanged.
    ASSERT_EQ(aside.size(), 1);
    QFile saved(m_dir.path() + QStringLiteral("/Vellisent/") + aside.first());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), truncated);
    const QStringList written = fileObject().keys();
    // The new file holds only the two first-start keys, so nothing from the broken file was
    // carried over.
    EXPECT_EQ(QSet<QString>(written.cbegin(), written.cend()),
        QSet<QString>({ QStringLiteral("visual_theme"), kStagesKey }));
}

} // namespace
