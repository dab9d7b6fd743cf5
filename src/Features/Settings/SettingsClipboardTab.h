#pragma once

#include "Models/TranslationLanguage.h"
#include "Utils/TechCard.h"

#include <functional>

class AIConnectionValidator;
class QComboBox;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class SettingsBadge;
class SettingsStepper;
class SettingsStore;
class SettingsSwitch;
class SettingsText;

// How clips are captured and pasted (history depth, de-duplication, auto paste and close, the
// ignore lists), then translation and the AI endpoint with its key. Every keystroke and click
// is stored at once; nothing is trimmed or checked here.
class SettingsClipboardTab : public TechCard
{
    Q_OBJECT

public:
    SettingsClipboardTab(
        SettingsStore& settings, AIConnectionValidator& validator, QWidget* parent = nullptr);

    SettingsBadge* historyBadge() const { return m_historyBadge; }
    SettingsStepper* historyStepper() const { return m_historyStepper; }
    SettingsSwitch* dedupSwitch() const { return m_dedup; }
    SettingsSwitch* autoPasteSwitch() const { return m_autoPaste; }
    SettingsSwitch* autoCloseSwitch() const { return m_autoClose; }
    QPlainTextEdit* ignoredAppsEditor() const { return m_ignoredApps; }
    QPlainTextEdit* ignoredExtensionsEditor() const { return m_ignoredExtensions; }
    SettingsSwitch* translationSwitch() const { return m_translation; }
    QComboBox* sourcePicker() const { return m_source; }
    QComboBox* targetPicker() const { return m_target; }
    QLineEdit* baseURLField() const { return m_baseURL; }
    QLineEdit* modelField() const { return m_model; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    // The keyring warning under the key field; hidden while the key is safely stored.
    SettingsText* apiKeyWarning() const { return m_apiKeyWarning; }
    QPushButton* testButton() const { return m_test; }
    // The last test's result; hidden while there is none.
    SettingsText* testStatus() const { return m_testStatus; }

public Q_SLOTS:
    void refresh();

private:
    QWidget* translationPicker(const QString& title, QComboBox* picker);
    QWidget* fieldBlock(const QString& title, const QString& subtitle, QWidget* field);

    SettingsStore& m_settings;
    AIConnectionValidator& m_validator;
    QVBoxLayout* m_layout;
    SettingsBadge* m_historyBadge;
    SettingsStepper* m_historyStepper;
    SettingsSwitch* m_dedup;
    SettingsSwitch* m_autoPaste;
    SettingsSwitch* m_autoClose;
    QPlainTextEdit* m_ignoredApps;
    QPlainTextEdit* m_ignoredExtensions;
    SettingsSwitch* m_translation;
    QComboBox* m_source;
    QComboBox* m_target;
    QLineEdit* m_baseURL;
    QLineEdit* m_model;
    QLineEdit* m_apiKey;
    SettingsText* m_apiKeyWarning;
    QPushButton* m_test;
    // Whether the button showed its focus ring when a test took the focus from it.
    bool m_testRingWhileTesting = false;
    SettingsText* m_testStatus;
};
