/*
 * Reads every user setting from the defaults store once, in the constructor, replaces missing or
 * unusable values with the schema's fallbacks and writes back only the few upgrades it performs.
 * After that the fields are the live values: getters return them, and setters change a field,
 * write its stored form at once and then emit the property's signal followed by changed(). Most
 * setters share that order through assign. The shortcut, API key, translation target, plugin and
 * stage setters spell it out because they write several keys, a sorted list or to the keyring. The
 * API key takes a separate path through ApiKeyStorage: loadApiKey connects its loaded and saved
 * signals to apiKeyRead and apiKeySaved, which settle the key, the legacy plain-text copy and the
 * storage warning. m_apiKeyAssigned records that the user set a key, so a late keyring answer does
 * not overwrite it.
 */
#include "Settings/SettingsStore.h"

#include "Models/BuiltInClipPlugin.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"
#include "Settings/ApiKeyStorage.h"
#include "Settings/IgnoreRules.h"
#include "Settings/PipelineStageList.h"
#include "Settings/SettingListText.h"
#include "Settings/SettingsSchema.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A stored size: 0, nothing, or something that is no finite number gives the default.
double readSize(const DefaultsStore& defaults, const QString& key, double fallback)
{
    // The optional is tested before it is dereferenced. Only absent, 0, NaN and infinite values
    // are replaced; a stored -5 comes back as -5.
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
    // The range check runs before the narrowing cast, so a stored -1 or 4294967296 gives the
    // default half instead of a wrapped value.
    if (!stored || *stored < 0 || *stored > std::numeric_limits<quint32>::max()) {
        return fallback;
    }
    return static_cast<quint32>(*stored);
}

// A stored shortcut. One whose mask holds none of the four modifiers would grab a bare key for
// the whole desktop (every typed "v" would open the drawer), so it reads as the default.
AppShortcut readShortcut(const DefaultsStore& defaults, const Setting::ShortcutEntry& entry)
{
    // Each half falls back on its own, so a bad key code with a good mask keeps the stored mask
    // with the default key code; the modifier test below then judges the combined pair.
    const AppShortcut fallback = defaultShortcut(entry.action);
    const AppShortcut stored {
        readShortcutPart(defaults, entry.keyCodeKey, fallback.keyCode),
        readShortcutPart(defaults, entry.modifiersKey, fallback.modifierFlags),
    };
    if (!stored.hasModifier()) {
        return fallback;
    }
    return stored;
}

// Orders strings by Unicode code point, which UTF-16 code-unit order does not do for
// characters beyond the Basic Multilingual Plane.
bool codePointLess(const QString& a, const QString& b)
{
    // toUcs4 gives a list of code points compared element by element. Example: U+FF01 is a single
    // unit 0xFF01, and U+1F600 starts with the surrogate 0xD83D, so in code units the emoji sorts
    // first; as code points 0xFF01 < 0x1F600, so U+FF01 comes first.
    return a.toUcs4() < b.toUcs4();
}

} // namespace

QStringList SettingsStore::systemPreferredLanguages()
{
    // Plain delegation, so tests can pass their own list to the constructor instead.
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
    , m_keyStorage(std::make_unique<ApiKeyStorage>(credentials))
{
    // Each step reads only its own keys; the fields are set directly, never through the
    // setters, so that loading writes nothing but the upgrades below.

    const QString storedTheme
        = m_defaults.stringValue(Setting::visualTheme.key).value_or(QString());
    // The legacy name "light" maps to glassDay. Any other string goes through the parser, and one
    // it does not know gives the fallback.
    if (storedTheme == QLatin1String("light")) {
        m_visualTheme = AppVisualTheme::glassDay;
    } else {
        m_visualTheme
            = appVisualThemeFromRawValue(storedTheme).value_or(Setting::visualTheme.fallback);
    }
    // Only the theme key is rewritten on load: "light" or an unparsable name differs from the case
    // name and is replaced. Other settings leave unusable values on disk.
    if (storedTheme != rawValue(m_visualTheme)) {
        // After the first start the key always holds a case name, which the theme reads.
        m_defaults.setString(Setting::visualTheme.key, rawValue(m_visualTheme));
    }

    // Comparing the optional with a string is false when the key is absent, so only an exact
    // "left" picks the left edge. Absent, "right" or anything else gives the fallback.
    m_drawerEdge = m_defaults.stringValue(Setting::drawerEdge.key) == QStringLiteral("left")
        ? DrawerEdge::left
        : Setting::drawerEdge.fallback;
    // A stored 0 or NaN width reads as the fallback; see readSize.
    m_drawerWidth = readSize(m_defaults, Setting::drawerWidth.key, Setting::drawerWidth.fallback);
    m_drawerAnimationSpeed = drawerAnimationSpeedFromRawValue(
        m_defaults.stringValue(Setting::drawerAnimationSpeed.key).value_or(QString()))
                                 .value_or(Setting::drawerAnimationSpeed.fallback);
    // Booleans have no further check: absent gives the fallback, and any stored bool is kept.
    m_previewEnabled = m_defaults.boolValue(Setting::previewEnabled.key)
                           .value_or(Setting::previewEnabled.fallback);
    m_previewHeight
        = readSize(m_defaults, Setting::previewHeight.key, Setting::previewHeight.fallback);

    // Used only by the upgrade below.
    const AppShortcut toggleDefault = defaultShortcut(AppAction::toggleDrawer);
    m_toggleDrawerShortcut = readShortcut(m_defaults, Setting::toggleDrawerShortcut);
    // Option-Space, the toggle shortcut of old versions, gives way to the current default.
    if (m_toggleDrawerShortcut == AppShortcut { 49, 0x800 }) {
        // The comparison sees the shortcut after readShortcut's range and modifier checks. The old
        // pair passes them, since its mask is non-zero and in range.
        m_toggleDrawerShortcut = toggleDefault;
        // Written back at once, so the next start reads the current default from disk and this
        // branch runs only once.
        writeShortcut(Setting::toggleDrawerShortcut.keyCodeKey,
            Setting::toggleDrawerShortcut.modifiersKey, m_toggleDrawerShortcut);
    }
    m_screenshotOCRShortcut = readShortcut(m_defaults, Setting::screenshotOCRShortcut);

    m_monitoringPaused = m_defaults.boolValue(Setting::monitoringPaused.key)
                             .value_or(Setting::monitoringPaused.fallback);
    // A negative limit would make pruning delete every unpinned clip; it reads like 0.
    const auto storedLimit = m_defaults.integerValue(Setting::historyMaxCount.key);
    // Accepted range is 1 to INT_MAX. Example: 500 stays 500, while 0, -3, 3000000000 or an absent
    // key all give Setting::historyMaxCount.fallback.
    m_historyMaxCount
        = storedLimit && *storedLimit > 0 && *storedLimit <= std::numeric_limits<int>::max()
        ? static_cast<int>(*storedLimit)
        : Setting::historyMaxCount.fallback;
    m_dedupConsecutiveEnabled = m_defaults.boolValue(Setting::dedupConsecutiveEnabled.key)
                                    .value_or(Setting::dedupConsecutiveEnabled.fallback);
    m_autoPasteEnabled = m_defaults.boolValue(Setting::autoPasteEnabled.key)
                             .value_or(Setting::autoPasteEnabled.fallback);
    m_autoCloseDrawerEnabled = m_defaults.boolValue(Setting::autoCloseDrawerEnabled.key)
                                   .value_or(Setting::autoCloseDrawerEnabled.fallback);
    m_launchAtLoginEnabled = m_defaults.boolValue(Setting::launchAtLoginEnabled.key)
                                 .value_or(Setting::launchAtLoginEnabled.fallback);
    // The ignore texts have no schema fallback: absent reads as an empty text, which IgnoreRules
    // is given as is.
    m_ignoredAppListText
        = m_defaults.stringValue(Setting::ignoredAppListText.key).value_or(QString());
    m_ignoredFileExtensionsText
        = m_defaults.stringValue(Setting::ignoredFileExtensionsText.key).value_or(QString());
    m_autoOCRImagesEnabled = m_defaults.boolValue(Setting::autoOCRImagesEnabled.key)
                                 .value_or(Setting::autoOCRImagesEnabled.fallback);
    m_proAIEnabled
        = m_defaults.boolValue(Setting::proAIEnabled.key).value_or(Setting::proAIEnabled.fallback);
    // The fallback applies only when the key is absent. A stored string, even a blank one, is
    // kept, and hasConfiguredAITranslation then reports false.
    m_proAIBaseURL = m_defaults.stringValue(Setting::proAIBaseURL.key)
                         .value_or(QString::fromLatin1(Setting::proAIBaseURL.fallback));
    // Starts the keyring read. Until apiKeyRead runs, m_proAIAPIKey holds the legacy copy or
    // nothing.
    loadApiKey();
    m_proAIModel = m_defaults.stringValue(Setting::proAIModel.key)
                       .value_or(QString::fromLatin1(Setting::proAIModel.fallback));

    // An unknown or absent raw value gives the schema's source-language fallback.
    m_proTranslationSourceLanguage = translationLanguageFromRawValue(
        m_defaults.stringValue(Setting::proTranslationSourceLanguage.key).value_or(QString()))
                                         .value_or(Setting::proTranslationSourceLanguage.fallback);
    // Needs the preferred languages only when neither the raw target nor the legacy display name
    // yields a language.
    loadTranslationTarget(preferredLanguages);

    m_proOCRLanguagesText
        = m_defaults.stringValue(Setting::proOCRLanguagesText.key)
              .value_or(QString::fromLatin1(Setting::proOCRLanguagesText.fallback));
    // An absent key enables every built-in plugin, but a stored empty list stays empty and enables
    // none.
    m_enabledPluginIDs = loadEnabledPluginIDs(m_defaults);
    // Runs last because fresh default stages depend on m_autoOCRImagesEnabled, read above.
    loadPostCapturePipelineStages();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::waitForApiKeyStorage()
{
    m_keyStorage->waitForDone();
    // The answers are queued to this thread; take them in now.
    QCoreApplication::sendPostedEvents(m_keyStorage.get(), QEvent::MetaCall);
}

void SettingsStore::loadApiKey()
{
    // Until the keyring answers, an old plain-text copy serves this run.
    const std::optional<QString> legacy = m_defaults.stringValue(Setting::legacyProAIAPIKey);
    // The legacy copy serves as the key in use; with no copy the key is empty until the keyring
    // answers.
    m_proAIAPIKey = legacy.value_or(QString());
    // The answer's kind becomes two flags. A kind that is neither found nor absent reaches
    // apiKeyRead with both false, its "could not answer" case.
    connect(m_keyStorage.get(), &ApiKeyStorage::loaded, this,
        [this](const ApiKeyStorage::Loaded& result) {
            using Kind = ApiKeyStorage::Loaded::Kind;
            apiKeyRead(result.kind == Kind::found, result.kind == Kind::absent, result.key,
                result.legacyMoved);
        });
    connect(m_keyStorage.get(), &ApiKeyStorage::saved, this, &SettingsStore::apiKeySaved);
    // Hands the interim key to the read; the answer's legacyMoved flag reports whether it went
    // into the keyring.
    m_keyStorage->load(m_proAIAPIKey);
}

void SettingsStore::apiKeyRead(bool found, bool absent, const QString& key, bool legacyMoved)
{
    // Read again at answer time rather than kept from loadApiKey, since a successful save in
    // between removes the copy in apiKeySaved.
    const std::optional<QString> legacy = m_defaults.stringValue(Setting::legacyProAIAPIKey);
    // Set before the branches, so isApiKeyLoaded turns true with any answer, including failure.
    m_apiKeyLoaded = true;
    if (found) {
        // The keyring's item wins over an old copy, which is then no longer needed.
        if (m_defaults.contains(Setting::legacyProAIAPIKey)) {
            m_defaults.remove(Setting::legacyProAIAPIKey);
        }
        // A key the user set before the read finished wins: the keyring's value is dropped without
        // signals.
        if (!m_apiKeyAssigned) {
            m_proAIAPIKey = key;
            Q_EMIT proAIAPIKeyChanged(m_proAIAPIKey);
            Q_EMIT changed();
        }
    } else if (absent && legacy) {
        // The plain-text copy goes only once the keyring holds the key; until then the next
        // start tries again.
        if (legacy->isEmpty() || legacyMoved) {
            // Example: the keyring reports no item and the legacy copy is non-empty. If
            // legacyMoved is false, the copy stays on disk and in use, and the warning shows
            // unless the user has already assigned a key.
            m_defaults.remove(Setting::legacyProAIAPIKey);
        } else if (!m_apiKeyAssigned) {
            setApiKeyStorageWarning(apiKeyNotSavedMessage());
        }
    } else if (!found && !absent && legacy && !legacy->isEmpty() && !m_apiKeyAssigned) {
        // Locked or unreachable: the old copy is used for this run only, nothing is moved.
        setApiKeyStorageWarning(apiKeyNotSavedMessage());
    }
    // Emitted for every answer, after the key and warning are settled, so handlers may read
    // proAIAPIKey.
    Q_EMIT apiKeyLoaded();
}

void SettingsStore::apiKeySaved(bool ok)
{
    // Only a successful save removes the legacy copy and clears the warning.
    if (ok) {
        // The keyring now holds what the user wants; an old plain-text copy left by a failed
        // move would otherwise come back at the next start.
        if (m_defaults.contains(Setting::legacyProAIAPIKey)) {
            m_defaults.remove(Setting::legacyProAIAPIKey);
        }
        setApiKeyStorageWarning(std::nullopt);
    } else {
        // A failed save leaves m_proAIAPIKey as set, so the key still works for this run.
        setApiKeyStorageWarning(apiKeyNotSavedMessage());
    }
}

void SettingsStore::setApiKeyStorageWarning(std::optional<QString> warning)
{
    m_apiKeyStorageWarning = std::move(warning);
    // Emitted even when the warning text is unchanged.
    Q_EMIT apiKeyStorageWarningChanged(m_apiKeyStorageWarning);
}

void SettingsStore::loadTranslationTarget(const QStringList& preferredLanguages)
{
    std::optional<TranslationLanguage> target = translationLanguageFromRawValue(
        m_defaults.stringValue(Setting::proTranslationTarget).value_or(QString()));
    // The raw target key takes precedence; the display name is consulted only when the raw value
    // is absent or unknown.
    if (!target) {
        // Old versions stored the display name of the target.
        if (const auto name = m_defaults.stringValue(Setting::proTranslationTargetLanguage)) {
            for (const TranslationLanguage choice : translationTargetChoices) {
                // Exact match against today's display names; the first matching choice wins, and a
                // name no choice has falls through to the default.
                if (displayName(choice) == *name) {
                    target = choice;
                    break;
                }
            }
        }
    }
    m_proTranslationTarget
        = target.value_or(TranslationLanguageResolver::defaultTargetLanguage(preferredLanguages));
    // Derived from the target rather than read from the legacy key, so the two fields always agree
    // after loading.
    m_proTranslationTargetLanguage = displayName(m_proTranslationTarget);
}

QSet<QString> SettingsStore::loadEnabledPluginIDs(const DefaultsStore& defaults)
{
    if (const auto stored = defaults.stringArrayValue(Setting::enabledPluginIDs)) {
        // Duplicates in the stored array collapse into one ID.
        return QSet<QString>(stored->cbegin(), stored->cend());
    }
    QSet<QString> all;
    // Only built-in manifests count toward the default set.
    for (const ClipPluginManifest& manifest : builtInClipPluginManifests()) {
        all.insert(manifest.id);
    }
    return all;
}

void SettingsStore::loadPostCapturePipelineStages()
{
    // Only a store that has never held a stage list is seeded. An unreadable or empty list
    // reads as the defaults and stays as it is until the user changes a stage.
    if (!PipelineStageList::stored(m_defaults)) {
        // The seeded list is written at once, one of the upgrades loading performs; no signal is
        // emitted.
        m_postCapturePipelineStages = PipelineStageList::freshDefaults(m_autoOCRImagesEnabled);
        persistPostCapturePipelineStages();
        return;
    }
    m_postCapturePipelineStages = PipelineStageList::read(m_defaults);
}

void SettingsStore::writeShortcut(
    const QString& keyCodeKey, const QString& modifiersKey, const AppShortcut& shortcut)
{
    // Two separate writes, key code first, then the mask; each is read back and checked on its own
    // by readShortcutPart.
    m_defaults.setInteger(keyCodeKey, shortcut.keyCode);
    m_defaults.setInteger(modifiersKey, shortcut.modifierFlags);
}

// Setters: hold, store, then tell.

template<typename T, typename Stored, typename Arg>
void SettingsStore::assign(T& field, const T& value, const QString& key, const Stored& stored,
    void (SettingsStore::*notify)(Arg))
{
    field = value;
    // The stored form may differ from the field: an enum is written as its raw string, and
    // historyMaxCount as a 64-bit integer.
    m_defaults.setValue(key, DefaultsValue(std::in_place_type<Stored>, stored));
    // Emits the field just assigned, which equals the argument.
    Q_EMIT(this->*notify)(field);
    Q_EMIT changed();
}

void SettingsStore::setVisualTheme(AppVisualTheme value)
{
    assign(m_visualTheme, value, Setting::visualTheme.key, rawValue(value),
        &SettingsStore::visualThemeChanged);
}

void SettingsStore::setDrawerEdge(DrawerEdge value)
{
    assign(m_drawerEdge, value, Setting::drawerEdge.key, rawValue(value),
        &SettingsStore::drawerEdgeChanged);
}

void SettingsStore::setDrawerWidth(double value)
{
    // No check here. A 0 or NaN width is written and held for this run, and the next start reads
    // the fallback through readSize.
    assign(
        m_drawerWidth, value, Setting::drawerWidth.key, value, &SettingsStore::drawerWidthChanged);
}

void SettingsStore::setDrawerAnimationSpeed(DrawerAnimationSpeed value)
{
    assign(m_drawerAnimationSpeed, value, Setting::drawerAnimationSpeed.key, rawValue(value),
        &SettingsStore::drawerAnimationSpeedChanged);
}

void SettingsStore::setPreviewEnabled(bool value)
{
    assign(m_previewEnabled, value, Setting::previewEnabled.key, value,
        &SettingsStore::previewEnabledChanged);
}

void SettingsStore::setPreviewHeight(double value)
{
    assign(m_previewHeight, value, Setting::previewHeight.key, value,
        &SettingsStore::previewHeightChanged);
}

void SettingsStore::setToggleDrawerShortcut(const AppShortcut& value)
{
    // Bypasses assign because a shortcut spans two keys. No modifier check runs here, so a bare
    // key is held now and reads as the default next start.
    m_toggleDrawerShortcut = value;
    writeShortcut(Setting::toggleDrawerShortcut.keyCodeKey,
        Setting::toggleDrawerShortcut.modifiersKey, value);
    Q_EMIT toggleDrawerShortcutChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setScreenshotOCRShortcut(const AppShortcut& value)
{
    m_screenshotOCRShortcut = value;
    writeShortcut(Setting::screenshotOCRShortcut.keyCodeKey,
        Setting::screenshotOCRShortcut.modifiersKey, value);
    Q_EMIT screenshotOCRShortcutChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setMonitoringPaused(bool value)
{
    assign(m_monitoringPaused, value, Setting::monitoringPaused.key, value,
        &SettingsStore::monitoringPausedChanged);
}

void SettingsStore::setHistoryMaxCount(int value)
{
    // Widened to qint64 to match integerValue on load. A 0 or negative count is stored as given
    // and reads as the fallback next start.
    assign(m_historyMaxCount, value, Setting::historyMaxCount.key, qint64(value),
        &SettingsStore::historyMaxCountChanged);
}

void SettingsStore::setDedupConsecutiveEnabled(bool value)
{
    assign(m_dedupConsecutiveEnabled, value, Setting::dedupConsecutiveEnabled.key, value,
        &SettingsStore::dedupConsecutiveEnabledChanged);
}

void SettingsStore::setAutoPasteEnabled(bool value)
{
    assign(m_autoPasteEnabled, value, Setting::autoPasteEnabled.key, value,
        &SettingsStore::autoPasteEnabledChanged);
}

void SettingsStore::setAutoCloseDrawerEnabled(bool value)
{
    assign(m_autoCloseDrawerEnabled, value, Setting::autoCloseDrawerEnabled.key, value,
        &SettingsStore::autoCloseDrawerEnabledChanged);
}

void SettingsStore::setLaunchAtLoginEnabled(bool value)
{
    assign(m_launchAtLoginEnabled, value, Setting::launchAtLoginEnabled.key, value,
        &SettingsStore::launchAtLoginEnabledChanged);
}

void SettingsStore::setIgnoredAppListText(const QString& value)
{
    assign(m_ignoredAppListText, value, Setting::ignoredAppListText.key, value,
        &SettingsStore::ignoredAppListTextChanged);
}

void SettingsStore::setIgnoredFileExtensionsText(const QString& value)
{
    assign(m_ignoredFileExtensionsText, value, Setting::ignoredFileExtensionsText.key, value,
        &SettingsStore::ignoredFileExtensionsTextChanged);
}

void SettingsStore::setAutoOCRImagesEnabled(bool value)
{
    assign(m_autoOCRImagesEnabled, value, Setting::autoOCRImagesEnabled.key, value,
        &SettingsStore::autoOCRImagesEnabledChanged);
}

void SettingsStore::setProAIEnabled(bool value)
{
    assign(m_proAIEnabled, value, Setting::proAIEnabled.key, value,
        &SettingsStore::proAIEnabledChanged);
}

void SettingsStore::setProAIBaseURL(const QString& value)
{
    assign(m_proAIBaseURL, value, Setting::proAIBaseURL.key, value,
        &SettingsStore::proAIBaseURLChanged);
}

void SettingsStore::setProAIAPIKey(const QString& value)
{
    m_proAIAPIKey = value;
    // Set before the save so a keyring read still pending cannot replace this key in apiKeyRead.
    m_apiKeyAssigned = true;
    // Nothing is written to the defaults store. The save's outcome arrives in apiKeySaved, which
    // sets or clears the warning.
    m_keyStorage->save(value);
    Q_EMIT proAIAPIKeyChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setProAIModel(const QString& value)
{
    assign(m_proAIModel, value, Setting::proAIModel.key, value, &SettingsStore::proAIModelChanged);
}

void SettingsStore::setProTranslationSourceLanguage(TranslationLanguage value)
{
    assign(m_proTranslationSourceLanguage, value, Setting::proTranslationSourceLanguage.key,
        rawValue(value), &SettingsStore::proTranslationSourceLanguageChanged);
}

void SettingsStore::setProTranslationTargetLanguage(const QString& value)
{
    // Writes the legacy display-name key, which loadTranslationTarget reads only when the raw
    // target is unusable.
    assign(m_proTranslationTargetLanguage, value, Setting::proTranslationTargetLanguage, value,
        &SettingsStore::proTranslationTargetLanguageChanged);
}

void SettingsStore::setProTranslationTarget(TranslationLanguage value)
{
    // The target's signals come before the display name's, so one call emits changed() twice.
    m_proTranslationTarget = value;
    m_defaults.setString(Setting::proTranslationTarget, rawValue(value));
    Q_EMIT proTranslationTargetChanged(value);
    Q_EMIT changed();
    setProTranslationTargetLanguage(displayName(value));
}

void SettingsStore::setProOCRLanguagesText(const QString& value)
{
    assign(m_proOCRLanguagesText, value, Setting::proOCRLanguagesText.key, value,
        &SettingsStore::proOCRLanguagesTextChanged);
}

void SettingsStore::setEnabledPluginIDs(const QSet<QString>& value)
{
    m_enabledPluginIDs = value;
    // QSet order is arbitrary; sorting gives the same stored array for the same set.
    QStringList sorted(value.cbegin(), value.cend());
    std::sort(sorted.begin(), sorted.end(), codePointLess);
    m_defaults.setStringArray(Setting::enabledPluginIDs, sorted);
    Q_EMIT enabledPluginIDsChanged(value);
    Q_EMIT changed();
}

void SettingsStore::setPostCapturePipelineStages(const QList<ClipPipelineStageConfiguration>& value)
{
    // Written before the signal, like every setter, so handlers that read the defaults store see
    // the new list.
    m_postCapturePipelineStages = value;
    persistPostCapturePipelineStages();
    Q_EMIT postCapturePipelineStagesChanged(value);
    Q_EMIT changed();
}

// Derived values.

bool SettingsStore::shouldIgnore(
    const std::optional<QString>& appName, const std::optional<QString>& bundleIdentifier) const
{
    return IgnoreRules::appIgnored(m_ignoredAppListText, appName, bundleIdentifier);
}

QSet<QString> SettingsStore::ignoredFileExtensions() const
{
    return IgnoreRules::fileExtensions(m_ignoredFileExtensionsText);
}

QStringList SettingsStore::proOCRLanguages() const
{
    QStringList languages;
    // Each piece is trimmed, and one made only of spaces is dropped; non-blank pieces keep their
    // order.
    for (const QString& piece : SettingListText::items(m_proOCRLanguagesText)) {
        const QString language = piece.trimmed();
        if (!language.isEmpty()) {
            languages.append(language);
        }
    }
    return languages;
}

OpenAICompatibleConfig SettingsStore::proAIConfig() const
{
    return OpenAICompatibleConfig { m_proAIBaseURL, m_proAIAPIKey, m_proAIModel };
}

bool SettingsStore::hasConfiguredAITranslation() const
{
    // Trimming is only for this test; proAIConfig hands out the values untrimmed.
    return !m_proAIAPIKey.trimmed().isEmpty() && !m_proAIBaseURL.trimmed().isEmpty()
        && !m_proAIModel.trimmed().isEmpty();
}

// Plugin and stage upkeep.

void SettingsStore::setPluginEnabled(bool enabled, const QString& pluginID)
{
    // Works on a copy and goes through setEnabledPluginIDs, so enabling an ID already present
    // still writes and signals.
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
    // No value from moved means nothing changed, so nothing is written or signalled.
    if (const auto stages = PipelineStageList::moved(m_postCapturePipelineStages, id, direction)) {
        setPostCapturePipelineStages(*stages);
    }
}

void SettingsStore::updatePostCapturePipelineStage(const ClipPipelineStageConfiguration& stage)
{
    // Same rule as moving: only a changed list reaches the setter.
    if (const auto stages = PipelineStageList::updated(m_postCapturePipelineStages, stage)) {
        setPostCapturePipelineStages(*stages);
    }
}

void SettingsStore::persistPostCapturePipelineStages()
{
    // Also used by the constructor's seeding, where no signal follows.
    PipelineStageList::write(m_defaults, m_postCapturePipelineStages);
}

void SettingsStore::resetPostCapturePipelineStages()
{
    // Uses the current m_autoOCRImagesEnabled, and through the setter the new list is written and
    // signalled.
    setPostCapturePipelineStages(PipelineStageList::freshDefaults(m_autoOCRImagesEnabled));
}
