/*
 * Loads the user's settings from the defaults store and the API key from the credential store
 * once, in the constructor, and keeps each one in a field. On the way it rewrites a few old stored
 * forms: the theme name, the old toggle shortcut, the plain-text API key, the target given by
 * display name, and an absent stage list. Setters update the field, write the store at once and
 * then emit the setting's own signal followed by changed(). Most setters go through assign; those
 * that span two keys, the keyring or another field have their own bodies. The derived getters
 * parse the free-text fields again on every call. The stage helpers edit a copy of the stage list
 * and pass it to setPostCapturePipelineStages, so storing and signalling happen in one place.
 */
#include "App/SettingsStore.h"

#include "Pipeline/BuiltInClipPlugin.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace Key {
// These strings are the names in the defaults store. If one is renamed, the constructor reads the
// new name, finds nothing there and falls back to the default, so the value stored under the old
// name is lost.
const QString visualTheme = QStringLiteral("visual_theme");
const QString drawerEdge = QStringLiteral("drawer_edge");
const QString drawerWidth = QStringLiteral("drawer_width");
const QString drawerAnimationSpeed = QStringLiteral("drawer_animation_speed");
const QString previewEnabled = QStringLiteral("preview_enabled");
const QString previewHeight = QStringLiteral("preview_height");
const QString toggleDrawerKeyCode = QStringLiteral("shortcut_toggle_drawer_keycode");
const QString toggleDrawerModifiers = QStringLiteral("shortcut_toggle_drawer_modifiers");
const QString screenshotOCRKeyCode = QStringLiteral("shortcut_screenshot_ocr_keycode");
const QString screenshotOCRModifiers = QStringLiteral("shortcut_screenshot_ocr_modifiers");
const QString monitoringPaused = QStringLiteral("monitoring_paused");
const QString historyMaxCount = QStringLiteral("history_max_count");
const QString dedupConsecutiveEnabled = QStringLiteral("dedup_consecutive_enabled");
const QString autoPasteEnabled = QStringLiteral("auto_paste_enabled");
const QString autoCloseDrawerEnabled = QStringLiteral("auto_close_drawer_enabled");
const QString launchAtLoginEnabled = QStringLiteral("launch_at_login_enabled");
const QString ignoredAppListText = QStringLiteral("ignored_app_list_text");
const QString ignoredFileExtensionsText = QStringLiteral("ignored_file_extensions_text");
const QString autoOCRImagesEnabled = QStringLiteral("auto_ocr_images_enabled");
const QString proAIEnabled = QStringLiteral("pro_ai_enabled");
const QString proAIBaseURL = QStringLiteral("pro_ai_base_url");
// The plain-text API key kept in the defaults store. It is read only so the key can be moved into
// the keyring, and it is removed as soon as the keyring is known to hold a key.
const QString legacyProAIAPIKey = QStringLiteral("pro_ai_api_key");
const QString proAIModel = QStringLiteral("pro_ai_model");
// Holds the target's display name, which old versions used to choose the target. It is still
// written, from displayName, whenever the target changes.
const QString proTranslationSourceLanguage = QStringLiteral("pro_translation_source_language");
const QString proTranslationTargetLanguage = QStringLiteral("pro_translation_target_language");
// Holds the target's raw value, which the constructor tries before it falls back to the display
// name.
const QString proTranslationTarget = QStringLiteral("pro_translation_target");
const QString proOCRLanguagesText = QStringLiteral("pro_ocr_languages_text");
const QString enabledPluginIDs = QStringLiteral("enabled_plugin_ids");
const QString postCapturePipelineStages = QStringLiteral("post_capture_pipeline_stages");
} // namespace Key

// The fallbacks used when a key is absent or fails validation in the constructor. They are not
// written back to the store.
constexpr double kDefaultDrawerWidth = 420;
constexpr double kDefaultPreviewHeight = 260;
constexpr int kDefaultHistoryMaxCount = 500;
const QString kDefaultProAIBaseURL = QStringLiteral("http://127.0.0.1:4000/v1");
const QString kDefaultProAIModel = QStringLiteral("gpt-5.4-mini");
const QString kDefaultOCRLanguagesText = QStringLiteral("zh-Hans,en-US");

// A stored size: 0, nothing, or something that is no finite number gives the default.
double readSize(const DefaultsStore& defaults, const QString& key, double fallback)
{
    const auto stored = defaults.doubleValue(key);
    if (!stored || *stored == 0 || !std::isfinite(*stored)) {
        return fallback;
    }
    return *stored;
}

// One half of a stored shortcut; anything that is not an unsigned 32-bit number gives the
// default half, so a hand-edited file cannot stop the program from starting.
quint32 readShortcutPart(const DefaultsStore& defaults, const QString& key, quint32 fallback)
{
    const auto stored = defaults.integerValue(key);
    if (!stored || *stored < 0 || *stored > std::numeric_limits<quint32>::max()) {
        return fallback;
    }
    return static_cast<quint32>(*stored);
}

bool isLineSeparator(QChar c)
{
    // Accepts the Unicode line breaks: line feed, vertical tab, form feed, carriage return, next
    // line, line separator and paragraph separator.
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Separates list entries at commas, semicolons, spaces, tabs and any line break. For example,
// "png, .JPG;gif" splits into "png", ".JPG" and "gif".
bool isListSeparator(QChar c)
{
    return isLineSeparator(c) || c == QLatin1Char(',') || c == QLatin1Char(';')
        || c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Splits at every character the predicate accepts and drops the empty pieces. A carriage
// return followed by a line feed therefore makes one break, as does any run of separators.
template<typename IsSeparator> QStringList splitAt(const QString& text, IsSeparator isSeparator)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            if (!current.isEmpty()) {
                pieces.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        pieces.append(current);
    }
    return pieces;
}

// QString::trimmed drops exactly the white space meant here: the Unicode space separators,
// tab and the line separators.
QString trimSpaceAndDots(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only dots at the two ends are removed. For example, " .PNG. " gives "PNG", while "tar.gz"
    // keeps its inner dot.
    const auto strip = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (begin < end && strip(text.at(begin))) {
        ++begin;
    }
    while (end > begin && strip(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// Orders strings by Unicode code point, which UTF-16 code-unit order does not do for
// characters beyond the Basic Multilingual Plane.
bool codePointLess(const QString& a, const QString& b)
{
    return a.toUcs4() < b.toUcs4();
}

} // namespace

QStringList SettingsStore::systemPreferredLanguages()
{
    return TranslationLanguageResolver::systemPreferredLanguages();
}

QString SettingsStore::apiKeyNotSavedMessage()
{
    return QStringLiteral(
        "Could not save the API key to the system keyring; it is kept for this session only.");
}

SettingsStore::SettingsStore(DefaultsStore& defaults, CredentialStore& credentials,
    const QStringList& preferredLanguages, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_credentials(credentials)
{
    // Each step reads only its own keys; the fields are set directly, never through the
    // setters, so that loading writes nothing but the upgrades below.

    const QString storedTheme = m_defaults.stringValue(Key::visualTheme).value_or(QString());
    // "light" is an old stored name that has no case of its own, so it is read as glassDay. Any
    // other name that appearance parsing rejects, including an absent key, gives glassNight.
    if (storedTheme == QLatin1String("light")) {
        m_visualTheme = AppVisualTheme::glassDay;
    } else {
        m_visualTheme
            = appVisualThemeFromRawValue(storedTheme).value_or(AppVisualTheme::glassNight);
    }
    // The key is written only when its text differs from the chosen case's raw value, so a current
    // store is not touched on load.
    if (storedTheme != rawValue(m_visualTheme)) {
        // After the first start the key always holds a case name, which the theme reads.
        m_defaults.setString(Key::visualTheme, rawValue(m_visualTheme));
    }

    // An absent optional compares unequal to "left", so a missing or unknown edge gives right.
    m_drawerEdge = m_defaults.stringValue(Key::drawerEdge) == QStringLiteral("left")
        ? DrawerEdge::left
        : DrawerEdge::right;
    m_drawerWidth = readSize(m_defaults, Key::drawerWidth, kDefaultDrawerWidth);
    m_drawerAnimationSpeed = drawerAnimationSpeedFromRawValue(
        m_defaults.stringValue(Key::drawerAnimationSpeed).value_or(QString()))
                                 .value_or(DrawerAnimationSpeed::normal);
    m_previewEnabled = m_defaults.boolValue(Key::previewEnabled).value_or(true);
    m_previewHeight = readSize(m_defaults, Key::previewHeight, kDefaultPreviewHeight);

    // Each half is validated on its own. A broken key code combined with a valid modifier keeps
    // the stored modifier and takes the default key code.
    const AppShortcut toggleDefault = defaultShortcut(AppAction::toggleDrawer);
    m_toggleDrawerShortcut = AppShortcut {
        readShortcutPart(m_defaults, Key::toggleDrawerKeyCode, toggleDefault.keyCode),
        readShortcutPart(m_defaults, Key::toggleDrawerModifiers, toggleDefault.modifierFlags),
    };
    // Option-Space, the toggle shortcut of old versions, gives way to the current default.
    if (m_toggleDrawerShortcut == AppShortcut { 49, 0x800 }) {
        // Unlike the other loads, this upgrade writes both halves back, so the old pair is not
        // found again at the next start.
        m_toggleDrawerShortcut = toggleDefault;
        writeShortcut(Key::toggleDrawerKeyCode, Key::toggleDrawerModifiers, m_toggleDrawerShortcut);
    }

    const AppShortcut screenshotDefault = defaultShortcut(AppAction::screenshotOCR);
    m_screenshotOCRShortcut = AppShortcut {
        readShortcutPart(m_defaults, Key::screenshotOCRKeyCode, screenshotDefault.keyCode),
        readShortcutPart(m_defaults, Key::screenshotOCRModifiers, screenshotDefault.modifierFlags),
    };

    m_monitoringPaused = m_defaults.boolValue(Key::monitoringPaused).value_or(false);
    // A negative limit would make pruning delete every unpinned clip; it reads like 0.
    const auto storedLimit = m_defaults.integerValue(Key::historyMaxCount);
    // Absent, zero, negative or larger-than-int limits all give 500. Only values from 1 to INT_MAX
    // are kept as stored.
    m_historyMaxCount
        = storedLimit && *storedLimit > 0 && *storedLimit <= std::numeric_limits<int>::max()
        ? static_cast<int>(*storedLimit)
        : kDefaultHistoryMaxCount;
    m_dedupConsecutiveEnabled = m_defaults.boolValue(Key::dedupConsecutiveEnabled).value_or(true);
    m_autoPasteEnabled = m_defaults.boolValue(Key::autoPasteEnabled).value_or(false);
    m_autoCloseDrawerEnabled = m_defaults.boolValue(Key::autoCloseDrawerEnabled).value_or(true);
    m_launchAtLoginEnabled = m_defaults.boolValue(Key::launchAtLoginEnabled).value_or(false);
    m_ignoredAppListText = m_defaults.stringValue(Key::ignoredAppListText).value_or(QString());
    m_ignoredFileExtensionsText
        = m_defaults.stringValue(Key::ignoredFileExtensionsText).value_or(QString());
    m_autoOCRImagesEnabled = m_defaults.boolValue(Key::autoOCRImagesEnabled).value_or(false);
    m_proAIEnabled = m_defaults.boolValue(Key::proAIEnabled).value_or(true);
    m_proAIBaseURL = m_defaults.stringValue(Key::proAIBaseURL).value_or(kDefaultProAIBaseURL);
    // Runs after the base URL is read and before the model. It reads only the credentials and the
    // legacy key, so where it sits among the field loads does not matter.
    loadApiKey();
    m_proAIModel = m_defaults.stringValue(Key::proAIModel).value_or(kDefaultProAIModel);

    m_proTranslationSourceLanguage = translationLanguageFromRawValue(
        m_defaults.stringValue(Key::proTranslationSourceLanguage).value_or(QString()))
                                         .value_or(TranslationLanguage::autoDetect);
    // Runs after the source language. It reads the store and the preferred languages passed to the
    // constructor and writes nothing.
    loadTranslationTarget(preferredLanguages);

    m_proOCRLanguagesText
        = m_defaults.stringValue(Key::proOCRLanguagesText).value_or(kDefaultOCRLanguagesText);
    m_enabledPluginIDs = loadEnabledPluginIDs(m_defaults);
    // Must come after m_autoOCRImagesEnabled is loaded, because seeding an empty store copies that
    // flag into the image OCR stage.
    loadPostCapturePipelineStages();
}

void SettingsStore::loadApiKey()
{
    const auto stored = m_credentials.read();
    const std::optional<QString> legacy = m_defaults.stringValue(Key::legacyProAIAPIKey);

    // A failed read, such as a keyring that is unavailable, lands here. An absent legacy key
    // leaves the API key empty for this run.
    if (!stored.ok()) {
        // The keyring cannot say whether it holds the key. Use an old copy for this run, but
        // neither move nor delete anything on such an answer.
        m_proAIAPIKey = legacy.value_or(QString());
        return;
    }
    // The keyring holds a key, so it wins over any legacy copy, and that copy is then deleted.
    if (stored.value()) {
        m_proAIAPIKey = *stored.value();
        if (m_defaults.contains(Key::legacyProAIAPIKey)) {
            m_defaults.remove(Key::legacyProAIAPIKey);
        }
        return;
    }
    if (!legacy) {
        return;
    }
    // An empty legacy value is dropped without writing anything to the keyring. It is not worth
    // moving.
    if (legacy->isEmpty()) {
        m_defaults.remove(Key::legacyProAIAPIKey);
        return;
    }
    m_proAIAPIKey = *legacy;
    // The plain-text copy goes only once the keyring holds the key; until then the next start
    // tries again.
    if (m_credentials.write(*legacy).ok()) {
        m_defaults.remove(Key::legacyProAIAPIKey);
    }
}

void SettingsStore::loadTranslationTarget(const QStringList& preferredLanguages)
{
    // The raw value is tried first. An absent key gives an empty string, which only succeeds if
    // translation-language parsing accepts an empty string.
    std::optional<TranslationLanguage> target = translationLanguageFromRawValue(
        m_defaults.stringValue(Key::proTranslationTarget).value_or(QString()));
    if (!target) {
        // Old versions stored the display name of the target.
        if (const auto name = m_defaults.stringValue(Key::proTranslationTargetLanguage)) {
            // Only the target choices are matched, and display names must be equal exactly. A
            // stored name that no longer matches any choice falls through to the system default.
            for (const TranslationLanguage choice : translationTargetChoices) {
                if (displayName(choice) == *name) {
                    target = choice;
                    break;
                }
            }
        }
    }
    m_proTranslationTarget
        = target.value_or(TranslationLanguageResolver::defaultTargetLanguage(preferredLanguages));
    // The display name is rebuilt from the chosen target, not copied from the legacy key, so the
    // two fields always agree after loading.
    m_proTranslationTargetLanguage = displayName(m_proTranslationTarget);
}

QSet<QString> SettingsStore::loadEnabledPluginIDs(const DefaultsStore& defaults)
{
    // A stored array, even an empty one, is used as it is, so an empty list keeps every plugin
    // off. Duplicate ids collapse in the set.
    if (const auto stored = defaults.stringArrayValue(Key::enabledPluginIDs)) {
        return QSet<QString>(stored->cbegin(), stored->cend());
    }
    // With no key stored, every built-in plugin starts enabled. Nothing is written until the user
    // changes the set.
    QSet<QString> all;
    for (const ClipPluginManifest& manifest : builtInClipPluginManifests()) {
        all.insert(manifest.id);
    }
    return all;
}

QList<ClipPipelineStageConfiguration> SettingsStore::decodeStoredStages(
    const DefaultsStore& defaults)
{
    if (const auto bytes = defaults.bytesValue(Key::postCapturePipelineStages)) {
        const auto decoded = ClipPipelineStageConfiguration::decodeList(*bytes);
        // A list that fails to decode and an empty list both give the plain defaults. The auto-OCR
        // flag is not applied on this path.
        if (decoded.ok() && !decoded.value().isEmpty()) {
            return decoded.value();
        }
    }
    return defaultPostCaptureStages();
}

void SettingsStore::loadPostCapturePipelineStages()
{
    // Only a store that has never held a stage list is seeded. An unreadable or empty list
    // reads as the defaults and stays as it is until the user changes a stage.
    if (!m_defaults.contains(Key::postCapturePipelineStages)) {
        // Seeding takes the default stages with the image OCR stage following the auto-OCR
        // setting, then writes them. The key exists from then on, so this branch runs at most once
        // per store.
        m_postCapturePipelineStages
            = migratedDefaultPostCapturePipelineStages(m_autoOCRImagesEnabled);
        persistPostCapturePipelineStages();
        return;
    }
    m_postCapturePipelineStages = decodeStoredStages(m_defaults);
}

QList<ClipPipelineStageConfiguration> SettingsStore::migratedDefaultPostCapturePipelineStages(
    bool autoOCREnabled)
{
    QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
    for (ClipPipelineStageConfiguration& stage : stages) {
        // Only the first stage with the image OCR plugin id is changed. Any later stage with the
        // same plugin keeps its default.
        if (stage.pluginID == builtInPluginID(BuiltInClipPlugin::imageOCR)) {
            stage.enabled = autoOCREnabled;
            break;
        }
    }
    return stages;
}

void SettingsStore::writeShortcut(
    const QString& keyCodeKey, const QString& modifiersKey, const AppShortcut& shortcut)
{
    // Key code and modifiers are two separate integer keys. The constructor checks each against
    // the quint32 range when it reads them back.
    m_defaults.setInteger(keyCodeKey, shortcut.keyCode);
    m_defaults.setInteger(modifiersKey, shortcut.modifierFlags);
}

// Setters: hold, store, then tell.

template<typename T, typename Stored, typename Arg>
void SettingsStore::assign(T& field, const T& value, const QString& key, const Stored& stored,
    void (SettingsStore::*notify)(Arg))
{
    // Nothing is compared: setting a value equal to the current one still writes the store and
    // emits both signals. Stored decides the kind of value written. For example,
    // setHistoryMaxCount passes qint64 so that the limit is stored as an integer, and enum setters
    // pass the raw string.
    field = value;
    m_defaults.setValue(key, DefaultsValue(std::in_place_type<Stored>, stored));
    // The setting's own signal goes first, so listeners of changed() see every field already
    // updated.
    Q_EMIT(this->*notify)(field);
    Q_EMIT changed();
}

void SettingsStore::setVisualTheme(AppVisualTheme value)
{
    assign(m_visualTheme, value, Key::visualTheme, rawValue(value),
        &SettingsStore::visualThemeChanged);
}

void SettingsStore::setDrawerEdge(DrawerEdge value)
{
    assign(
        m_drawerEdge, value, Key::drawerEdge, rawValue(value), &SettingsStore::drawerEdgeChanged);
}

void SettingsStore::setDrawerWidth(double value)
{
    assign(m_drawerWidth, value, Key::drawerWidth, value, &SettingsStore::drawerWidthChanged);
}

void SettingsStore::setDrawerAnimationSpeed(DrawerAnimationSpeed value)
{
    assign(m_drawerAnimationSpeed, value, Key::drawerAnimationSpeed, rawValue(value),
        &SettingsStore::drawerAnimationSpeedChanged);
}

void SettingsStore::setPreviewEnabled(bool value)
{
    assign(
        m_previewEnabled, value, Key::previewEnabled, value, &SettingsStore::previewEnabledChanged);
}

void SettingsStore::setPreviewHeight(double value)
{
    assign(m_previewHeight, value, Key::previewHeight, value, &SettingsStore::previewHeightChanged);
}

void SettingsStore::setToggleDrawerShortcut(const AppShortcut& value)
{
    // Two keys have to be written, which assign cannot do, so the same steps are written out here.
    m_toggleDrawerShortcut = value;
    writeShortcut(Key::toggleDrawerKeyCode, Key::toggleDrawerModifiers, value);
    Q_EMIT toggleDrawerShortcutChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setScreenshotOCRShortcut(const AppShortcut& value)
{
    m_screenshotOCRShortcut = value;
    writeShortcut(Key::screenshotOCRKeyCode, Key::screenshotOCRModifiers, value);
    Q_EMIT screenshotOCRShortcutChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setMonitoringPaused(bool value)
{
    assign(m_monitoringPaused, value, Key::monitoringPaused, value,
        &SettingsStore::monitoringPausedChanged);
}

void SettingsStore::setHistoryMaxCount(int value)
{
    assign(m_historyMaxCount, value, Key::historyMaxCount, qint64(value),
        &SettingsStore::historyMaxCountChanged);
}

void SettingsStore::setDedupConsecutiveEnabled(bool value)
{
    assign(m_dedupConsecutiveEnabled, value, Key::dedupConsecutiveEnabled, value,
        &SettingsStore::dedupConsecutiveEnabledChanged);
}

void SettingsStore::setAutoPasteEnabled(bool value)
{
    assign(m_autoPasteEnabled, value, Key::autoPasteEnabled, value,
        &SettingsStore::autoPasteEnabledChanged);
}

void SettingsStore::setAutoCloseDrawerEnabled(bool value)
{
    assign(m_autoCloseDrawerEnabled, value, Key::autoCloseDrawerEnabled, value,
        &SettingsStore::autoCloseDrawerEnabledChanged);
}

void SettingsStore::setLaunchAtLoginEnabled(bool value)
{
    assign(m_launchAtLoginEnabled, value, Key::launchAtLoginEnabled, value,
        &SettingsStore::launchAtLoginEnabledChanged);
}

void SettingsStore::setIgnoredAppListText(const QString& value)
{
    assign(m_ignoredAppListText, value, Key::ignoredAppListText, value,
        &SettingsStore::ignoredAppListTextChanged);
}

void SettingsStore::setIgnoredFileExtensionsText(const QString& value)
{
    assign(m_ignoredFileExtensionsText, value, Key::ignoredFileExtensionsText, value,
        &SettingsStore::ignoredFileExtensionsTextChanged);
}

void SettingsStore::setAutoOCRImagesEnabled(bool value)
{
    assign(m_autoOCRImagesEnabled, value, Key::autoOCRImagesEnabled, value,
        &SettingsStore::autoOCRImagesEnabledChanged);
}

void SettingsStore::setProAIEnabled(bool value)
{
    assign(m_proAIEnabled, value, Key::proAIEnabled, value, &SettingsStore::proAIEnabledChanged);
}

void SettingsStore::setProAIBaseURL(const QString& value)
{
    assign(m_proAIBaseURL, value, Key::proAIBaseURL, value, &SettingsStore::proAIBaseURLChanged);
}

void SettingsStore::setProAIAPIKey(const QString& value)
{
    // The field takes the new value even when the keyring refuses it, so the key works for this
    // session. The warning signal tells the user it will not survive a restart.
    m_proAIAPIKey = value;
    // An empty key removes the keyring entry instead of storing an empty secret.
    const auto saved = value.isEmpty() ? m_credentials.remove() : m_credentials.write(value);
    if (saved.ok()) {
        m_apiKeyStorageWarning.reset();
        // The keyring now holds what the user wants; an old plain-text copy left by a failed
        // move would otherwise come back at the next start.
        if (m_defaults.contains(Key::legacyProAIAPIKey)) {
            m_defaults.remove(Key::legacyProAIAPIKey);
        }
    } else {
        m_apiKeyStorageWarning = apiKeyNotSavedMessage();
    }
    Q_EMIT proAIAPIKeyChanged(value);
    // Emitted on success too, so a warning left by an earlier failure disappears once the key is
    // saved.
    Q_EMIT apiKeyStorageWarningChanged(m_apiKeyStorageWarning);
    Q_EMIT changed();
}

void SettingsStore::setProAIModel(const QString& value)
{
    assign(m_proAIModel, value, Key::proAIModel, value, &SettingsStore::proAIModelChanged);
}

void SettingsStore::setProTranslationSourceLanguage(TranslationLanguage value)
{
    assign(m_proTranslationSourceLanguage, value, Key::proTranslationSourceLanguage,
        rawValue(value), &SettingsStore::proTranslationSourceLanguageChanged);
}

void SettingsStore::setProTranslationTargetLanguage(const QString& value)
{
    assign(m_proTranslationTargetLanguage, value, Key::proTranslationTargetLanguage, value,
        &SettingsStore::proTranslationTargetLanguageChanged);
}

void SettingsStore::setProTranslationTarget(TranslationLanguage value)
{
    // The raw value and the display name are both stored. changed() fires here and once more from
    // setProTranslationTargetLanguage, which also emits the display-name signal.
    m_proTranslationTarget = value;
    m_defaults.setString(Key::proTranslationTarget, rawValue(value));
    Q_EMIT proTranslationTargetChanged(value);
    Q_EMIT changed();
    setProTranslationTargetLanguage(displayName(value));
}

void SettingsStore::setProOCRLanguagesText(const QString& value)
{
    assign(m_proOCRLanguagesText, value, Key::proOCRLanguagesText, value,
        &SettingsStore::proOCRLanguagesTextChanged);
}

void SettingsStore::setEnabledPluginIDs(const QSet<QString>& value)
{
    m_enabledPluginIDs = value;
    // A QSet's iteration order is not fixed, so the ids are sorted before storing. The same set
    // then always writes the same array.
    QStringList sorted(value.cbegin(), value.cend());
    std::sort(sorted.begin(), sorted.end(), codePointLess);
    m_defaults.setStringArray(Key::enabledPluginIDs, sorted);
    Q_EMIT enabledPluginIDsChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setPostCapturePipelineStages(const QList<ClipPipelineStageConfiguration>& value)
{
    m_postCapturePipelineStages = value;
    persistPostCapturePipelineStages();
    Q_EMIT postCapturePipelineStagesChanged(value);
    Q_EMIT changed();
}

// Derived values.

bool SettingsStore::shouldIgnore(
    const std::optional<QString>& appName, const std::optional<QString>& bundleIdentifier) const
{
    QStringList rules;
    // The rules are read again from the text on every call. Each non-empty trimmed line is one
    // lower-cased rule, and commas do not separate rules here.
    for (const QString& line : splitAt(m_ignoredAppListText, isLineSeparator)) {
        const QString rule = line.trimmed().toLower();
        if (!rule.isEmpty()) {
            rules.append(rule);
        }
    }
    if (rules.isEmpty()) {
        return false;
    }
    QStringList candidates;
    if (appName) {
        candidates.append(appName->toLower());
    }
    if (bundleIdentifier) {
        candidates.append(bundleIdentifier->toLower());
    }
    for (const QString& candidate : candidates) {
        for (const QString& rule : rules) {
            // A rule matches as a case-insensitive substring of either the app name or the bundle
            // identifier. For example, the rule "term" ignores an app named "GNOME Terminal". A
            // missing name or identifier is simply not tested.
            if (candidate.contains(rule)) {
                return true;
            }
        }
    }
    return false;
}

QSet<QString> SettingsStore::ignoredFileExtensions() const
{
    QSet<QString> extensions;
    for (const QString& piece : splitAt(m_ignoredFileExtensionsText, isListSeparator)) {
        // Leading and trailing dots and spaces are dropped, then the text is lower-cased. For
        // example, ".PNG" and "png" both become one entry, "png".
        const QString extension = trimSpaceAndDots(piece).toLower();
        if (!extension.isEmpty()) {
            extensions.insert(extension);
        }
    }
    return extensions;
}

QStringList SettingsStore::proOCRLanguages() const
{
    QStringList languages;
    // Unlike the extensions, the entries keep their case, their order and any duplicates. The
    // default "zh-Hans,en-US" gives two entries.
    for (const QString& piece : splitAt(m_proOCRLanguagesText, isListSeparator)) {
        const QString language = piece.trimmed();
        if (!language.isEmpty()) {
            languages.append(language);
        }
    }
    return languages;
}

OpenAICompatibleConfig SettingsStore::proAIConfig() const
{
    // The values are passed as stored, without trimming, even though hasConfiguredAITranslation
    // trims them before checking.
    return OpenAICompatibleConfig { m_proAIBaseURL, m_proAIAPIKey, m_proAIModel };
}

bool SettingsStore::hasConfiguredAITranslation() const
{
    // All three values must contain something other than white space. For example, a key of "  "
    // counts as not configured.
    return !m_proAIAPIKey.trimmed().isEmpty() && !m_proAIBaseURL.trimmed().isEmpty()
        && !m_proAIModel.trimmed().isEmpty();
}

// Plugin and stage upkeep.

void SettingsStore::setPluginEnabled(bool enabled, const QString& pluginID)
{
    // Enabling an id that is already present, or disabling one that is absent, still goes through
    // the setter and rewrites the store.
    QSet<QString> ids = m_enabledPluginIDs;
    if (enabled) {
        ids.insert(pluginID);
    } else {
        ids.remove(pluginID);
    }
    setEnabledPluginIDs(ids);
}

void SettingsStore::movePostCapturePipelineStage(const QString& id, int direction)
{
    // Positions are taken from the run order, not from the stored list order. The reordered list
    // then replaces the stored list.
    QList<ClipPipelineStageConfiguration> stages
        = ClipPipelineStageConfiguration::sortedForRun(m_postCapturePipelineStages);
    const auto found = std::find_if(stages.cbegin(), stages.cend(),
        [&id](const ClipPipelineStageConfiguration& stage) { return stage.id == id; });
    if (found == stages.cend()) {
        return;
    }
    const qint64 position = found - stages.cbegin();
    // Widened first, so no direction can overflow.
    const qint64 target = std::clamp<qint64>(position + direction, 0, stages.size() - 1);
    if (target == position) {
        return;
    }
    // The stage at the target position is swapped, not shifted. In the +5 example, the first and
    // last stages trade places and the middle stage stays where it is.
    stages.swapItemsAt(position, target);
    for (qsizetype i = 0; i < stages.size(); ++i) {
        // Orders are renumbered 10, 20, 30 and so on, which leaves gaps between neighbouring
        // stages.
        stages[i].order = static_cast<qint64>(i + 1) * 10;
    }
    setPostCapturePipelineStages(stages);
}

void SettingsStore::updatePostCapturePipelineStage(const ClipPipelineStageConfiguration& stage)
{
    QList<ClipPipelineStageConfiguration> stages = m_postCapturePipelineStages;
    for (ClipPipelineStageConfiguration& existing : stages) {
        // Only the first stage with a matching id is replaced. An unknown id writes nothing and
        // emits no signal.
        if (existing.id == stage.id) {
            existing = stage;
            setPostCapturePipelineStages(stages);
            return;
        }
    }
}

void SettingsStore::persistPostCapturePipelineStages()
{
    // The whole list is encoded and written as one value, so every stage change rewrites every
    // stage.
    m_defaults.setBytes(Key::postCapturePipelineStages,
        ClipPipelineStageConfiguration::encodeList(m_postCapturePipelineStages));
}

void SettingsStore::resetPostCapturePipelineStages()
{
    // The defaults are rebuilt with the current auto-OCR flag, the same way a fresh store is
    // seeded.
    setPostCapturePipelineStages(migratedDefaultPostCapturePipelineStages(m_autoOCRImagesEnabled));
}
