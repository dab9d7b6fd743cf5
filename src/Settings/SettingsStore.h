#pragma once

#include "Models/AppAction.h"
#include "Models/AppShortcut.h"
#include "Models/ClipPipelineStageConfiguration.h"
#include "Models/DrawerAnimationSpeed.h"
#include "Models/DrawerEdge.h"
#include "Models/OpenAICompatibleConfig.h"
#include "Models/TranslationLanguage.h"
#include "Models/TranslationLanguageResolver.h"
#include "Settings/SettingsSchema.h"
#include "Utils/AppVisualTheme.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiKeyStorage;
class CredentialStore;
class DefaultsStore;

// Every user setting, as one observable object on the GUI thread.
//
// The constructor reads each setting once from the defaults store; from then on the store is
// the truth and the defaults store only its copy. Every assignment, also of the value already
// held, takes the value as given (nothing is clamped here; consumers clamp where they must),
// writes it under its key at once and then emits the property's change signal with the new
// value, followed by `changed()`. A handler may therefore read the store and sees the new value.
//
// Loading writes nothing except what an upgrade demands (the theme's case name, the old
// Option-Space toggle shortcut, the first stage list, moving a legacy API key): a stored value
// the program cannot use reads as the default and stays on disk until the user changes that
// setting, so nothing a user could recover is lost.
//
// The API key lives only in the credential store, which is read and written off the GUI thread:
// the key arrives a moment after construction (`apiKeyLoaded`), and a keyring that waits for an
// unlock prompt holds up nothing else. When the credential store is locked or missing, or
// cannot take the key, the key is still used for this run and `apiKeyStorageWarning` says so;
// loading never replaces or deletes a stored key, and a legacy plain-text copy is moved only
// after the store definitely answered "no item", and removed only once the move succeeded.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // The user's preferred languages, most preferred first, as language tags (en-US, zh-Hant-TW).
    static QStringList systemPreferredLanguages();

    SettingsStore(DefaultsStore& defaults, CredentialStore& credentials,
        const QStringList& preferredLanguages = systemPreferredLanguages(),
        QObject* parent = nullptr);
    ~SettingsStore() override;

    DefaultsStore& defaults() const { return m_defaults; }

    // What the settings window shows below the API key field when the key could not be saved.
    static QString apiKeyNotSavedMessage();

    AppVisualTheme visualTheme() const { return m_visualTheme; }
    DrawerEdge drawerEdge() const { return m_drawerEdge; }
    double drawerWidth() const { return m_drawerWidth; }
    DrawerAnimationSpeed drawerAnimationSpeed() const { return m_drawerAnimationSpeed; }
    bool previewEnabled() const { return m_previewEnabled; }
    double previewHeight() const { return m_previewHeight; }
    AppShortcut toggleDrawerShortcut() const { return m_toggleDrawerShortcut; }
    AppShortcut screenshotOCRShortcut() const { return m_screenshotOCRShortcut; }
    bool monitoringPaused() const { return m_monitoringPaused; }
    int historyMaxCount() const { return m_historyMaxCount; }
    bool dedupConsecutiveEnabled() const { return m_dedupConsecutiveEnabled; }
    bool autoPasteEnabled() const { return m_autoPasteEnabled; }
    bool autoCloseDrawerEnabled() const { return m_autoCloseDrawerEnabled; }
    bool launchAtLoginEnabled() const { return m_launchAtLoginEnabled; }
    QString ignoredAppListText() const { return m_ignoredAppListText; }
    QString ignoredFileExtensionsText() const { return m_ignoredFileExtensionsText; }
    bool autoOCRImagesEnabled() const { return m_autoOCRImagesEnabled; }
    bool proAIEnabled() const { return m_proAIEnabled; }
    QString proAIBaseURL() const { return m_proAIBaseURL; }
    QString proAIAPIKey() const { return m_proAIAPIKey; }
    QString proAIModel() const { return m_proAIModel; }
    TranslationLanguage proTranslationSourceLanguage() const
    {
        return m_proTranslationSourceLanguage;
    }
    QString proTranslationTargetLanguage() const { return m_proTranslationTargetLanguage; }
    TranslationLanguage proTranslationTarget() const { return m_proTranslationTarget; }
    QString proOCRLanguagesText() const { return m_proOCRLanguagesText; }
    QSet<QString> enabledPluginIDs() const { return m_enabledPluginIDs; }
    QList<ClipPipelineStageConfiguration> postCapturePipelineStages() const
    {
        return m_postCapturePipelineStages;
    }
    // Absent while the key in use is also the key in the credential store.
    std::optional<QString> apiKeyStorageWarning() const { return m_apiKeyStorageWarning; }
    // True once the credential store has answered the first read (with whatever answer).
    bool isApiKeyLoaded() const { return m_apiKeyLoaded; }
    // Waits for every credential store call asked for so far (the end of the program, tests).
    void waitForApiKeyStorage();

    void setVisualTheme(AppVisualTheme value);
    void setDrawerEdge(DrawerEdge value);
    void setDrawerWidth(double value);
    void setDrawerAnimationSpeed(DrawerAnimationSpeed value);
    void setPreviewEnabled(bool value);
    void setPreviewHeight(double value);
    void setToggleDrawerShortcut(const AppShortcut& value);
    void setScreenshotOCRShortcut(const AppShortcut& value);
    void setMonitoringPaused(bool value);
    void setHistoryMaxCount(int value);
    void setDedupConsecutiveEnabled(bool value);
    void setAutoPasteEnabled(bool value);
    void setAutoCloseDrawerEnabled(bool value);
    void setLaunchAtLoginEnabled(bool value);
    void setIgnoredAppListText(const QString& value);
    void setIgnoredFileExtensionsText(const QString& value);
    void setAutoOCRImagesEnabled(bool value);
    void setProAIEnabled(bool value);
    void setProAIBaseURL(const QString& value);
    // Writes the key to the credential store; an empty key deletes the item.
    void setProAIAPIKey(const QString& value);
    void setProAIModel(const QString& value);
    void setProTranslationSourceLanguage(TranslationLanguage value);
    // Kept equal to the target's display name by setProTranslationTarget; nothing reads it.
    void setProTranslationTargetLanguage(const QString& value);
    // Stores the target, then its display name through setProTranslationTargetLanguage.
    void setProTranslationTarget(TranslationLanguage value);
    void setProOCRLanguagesText(const QString& value);
    void setEnabledPluginIDs(const QSet<QString>& value);
    void setPostCapturePipelineStages(const QList<ClipPipelineStageConfiguration>& value);

    // Values derived from the settings; recomputed on every call.

    // Whether clips copied in this application are skipped: one rule per non-blank line of
    // ignoredAppListText, matched case-insensitively anywhere in the name or the identifier.
    bool shouldIgnore(const std::optional<QString>& appName,
        const std::optional<QString>& bundleIdentifier) const;
    // Lower-case extensions without their leading or trailing dots.
    QSet<QString> ignoredFileExtensions() const;
    // The recognition languages in text order, duplicates and case kept.
    QStringList proOCRLanguages() const;
    // The three AI fields exactly as stored.
    OpenAICompatibleConfig proAIConfig() const;
    // Key, base URL and model are all non-blank.
    bool hasConfiguredAITranslation() const;

    // Plugin and stage upkeep.
    void setPluginEnabled(bool enabled, const QString& pluginID);
    // Moves a stage one place up (-1) or down (+1) in run order and renumbers every stage to
    // 10, 20, 30, ...; a stage already at that end, or an unknown id, changes and writes nothing.
    void movePostCapturePipelineStage(const QString& id, int direction);
    // Replaces the stage with the same id; an unknown id changes nothing.
    void updatePostCapturePipelineStage(const ClipPipelineStageConfiguration& stage);
    // Writes the whole stage list as JSON under its key.
    void persistPostCapturePipelineStages();
    // The default stages with fresh ids, image recognition on when autoOCRImagesEnabled is.
    void resetPostCapturePipelineStages();

Q_SIGNALS:
    void visualThemeChanged(AppVisualTheme value);
    void drawerEdgeChanged(DrawerEdge value);
    void drawerWidthChanged(double value);
    void drawerAnimationSpeedChanged(DrawerAnimationSpeed value);
    void previewEnabledChanged(bool value);
    void previewHeightChanged(double value);
    void toggleDrawerShortcutChanged(const AppShortcut& value);
    void screenshotOCRShortcutChanged(const AppShortcut& value);
    void monitoringPausedChanged(bool value);
    void historyMaxCountChanged(int value);
    void dedupConsecutiveEnabledChanged(bool value);
    void autoPasteEnabledChanged(bool value);
    void autoCloseDrawerEnabledChanged(bool value);
    void launchAtLoginEnabledChanged(bool value);
    void ignoredAppListTextChanged(const QString& value);
    void ignoredFileExtensionsTextChanged(const QString& value);
    void autoOCRImagesEnabledChanged(bool value);
    void proAIEnabledChanged(bool value);
    void proAIBaseURLChanged(const QString& value);
    void proAIAPIKeyChanged(const QString& value);
    void proAIModelChanged(const QString& value);
    void proTranslationSourceLanguageChanged(TranslationLanguage value);
    void proTranslationTargetLanguageChanged(const QString& value);
    void proTranslationTargetChanged(TranslationLanguage value);
    void proOCRLanguagesTextChanged(const QString& value);
    void enabledPluginIDsChanged(const QSet<QString>& value);
    void postCapturePipelineStagesChanged(const QList<ClipPipelineStageConfiguration>& value);
    void apiKeyStorageWarningChanged(const std::optional<QString>& value);
    // The credential store answered the first read; `proAIAPIKey` holds the key in use.
    void apiKeyLoaded();
    // After any setting above has changed (and after its own signal).
    void changed();

private:
    // Holds the value, writes its stored form under the key, then notifies: the order every
    // setter keeps, also when the value is unchanged.
    template<typename T, typename Stored, typename Arg>
    void assign(T& field, const T& value, const QString& key, const Stored& stored,
        void (SettingsStore::*notify)(Arg));

    void loadApiKey();
    void apiKeyRead(bool found, bool absent, const QString& key, bool legacyMoved);
    void apiKeySaved(bool ok);
    void setApiKeyStorageWarning(std::optional<QString> warning);
    void loadTranslationTarget(const QStringList& preferredLanguages);
    void loadPostCapturePipelineStages();
    static QSet<QString> loadEnabledPluginIDs(const DefaultsStore& defaults);
    void writeShortcut(
        const QString& keyCodeKey, const QString& modifiersKey, const AppShortcut& shortcut);

    DefaultsStore& m_defaults;
    std::unique_ptr<ApiKeyStorage> m_keyStorage;
    bool m_apiKeyLoaded = false;
    bool m_apiKeyAssigned = false;

    AppVisualTheme m_visualTheme = Setting::visualTheme.fallback;
    DrawerEdge m_drawerEdge = Setting::drawerEdge.fallback;
    double m_drawerWidth = Setting::drawerWidth.fallback;
    DrawerAnimationSpeed m_drawerAnimationSpeed = Setting::drawerAnimationSpeed.fallback;
    bool m_previewEnabled = Setting::previewEnabled.fallback;
    double m_previewHeight = Setting::previewHeight.fallback;
    AppShortcut m_toggleDrawerShortcut;
    AppShortcut m_screenshotOCRShortcut;
    bool m_monitoringPaused = Setting::monitoringPaused.fallback;
    int m_historyMaxCount = Setting::historyMaxCount.fallback;
    bool m_dedupConsecutiveEnabled = Setting::dedupConsecutiveEnabled.fallback;
    bool m_autoPasteEnabled = Setting::autoPasteEnabled.fallback;
    bool m_autoCloseDrawerEnabled = Setting::autoCloseDrawerEnabled.fallback;
    bool m_launchAtLoginEnabled = Setting::launchAtLoginEnabled.fallback;
    QString m_ignoredAppListText;
    QString m_ignoredFileExtensionsText;
    bool m_autoOCRImagesEnabled = Setting::autoOCRImagesEnabled.fallback;
    bool m_proAIEnabled = Setting::proAIEnabled.fallback;
    QString m_proAIBaseURL;
    QString m_proAIAPIKey;
    QString m_proAIModel;
    TranslationLanguage m_proTranslationSourceLanguage = TranslationLanguage::autoDetect;
    QString m_proTranslationTargetLanguage;
    TranslationLanguage m_proTranslationTarget = TranslationLanguage::english;
    QString m_proOCRLanguagesText;
    QSet<QString> m_enabledPluginIDs;
    QList<ClipPipelineStageConfiguration> m_postCapturePipelineStages;
    std::optional<QString> m_apiKeyStorageWarning;
};
