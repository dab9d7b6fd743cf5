#pragma once

#include "Features/Settings/SettingsView.h"

#include <QObject>
#include <QPointer>

#include <memory>

// The settings window: made on the first show() and kept for the life of the program; closing
// only hides it, so the next show() brings back the same window, tab and status lines.
class SettingsWindowController : public QObject
{
    Q_OBJECT

public:
    SettingsWindowController(SettingsStore& settings, ShortcutConflictService& conflictService,
        SettingsView::SaveShortcut saveShortcut, std::function<void(bool)> suspendHotkeys,
        PhysicalKeyboard& keyboard, AIConnectionValidator& aiConnectionValidator,
        ClipPluginInstallStore& pluginInstallStore, std::function<void()> openVocabulary,
        QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Brings the window to the front and gives it the keyboard, making it on the first call.
    void show();

    static QString windowTitle() { return QStringLiteral("Vellisent Settings"); }

    // Absent until the first show().
    SettingsView* view() const { return m_window.get(); }

private:
    SettingsStore& m_settings;
    ShortcutConflictService& m_conflictService;
    SettingsView::SaveShortcut m_saveShortcut;
    std::function<void(bool)> m_suspendHotkeys;
    PhysicalKeyboard& m_keyboard;
    AIConnectionValidator& m_aiConnectionValidator;
    ClipPluginInstallStore& m_pluginInstallStore;
    std::function<void()> m_openVocabulary;
    std::unique_ptr<SettingsView> m_window;
};
