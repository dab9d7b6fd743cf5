#pragma once

#include "Platform/LaunchAtLoginService.h"
#include "Utils/AppVisualTheme.h"
#include "Utils/TechCard.h"

#include <functional>

class SettingsStore;
class SettingsSwitch;
class SettingsText;
class ThemeModePicker;

// Launch at login, with the outcome of the last change under it, and the theme picker.
class SettingsGeneralTab : public TechCard
{
    Q_OBJECT

public:
    using ApplyLaunchAtLogin = std::function<Result<QString, LaunchAtLoginError>(bool)>;

    explicit SettingsGeneralTab(SettingsStore& settings, QWidget* parent = nullptr);

    // How the login registration is changed, and whether this copy is the installed program
    // (which decides the status line's colour); the real service unless a test says otherwise.
    void setLaunchAtLogin(ApplyLaunchAtLogin apply, std::function<bool()> installed);

    SettingsSwitch* launchAtLoginSwitch() const { return m_launchSwitch; }
    // Hidden until the switch is first used in this window's life.
    SettingsText* launchAtLoginStatus() const { return m_launchStatus; }
    SettingsText* themeSubtitle() const { return m_themeSubtitle; }
    ThemeModePicker* themePicker() const { return m_themePicker; }

    static QString themeSubtitleText(AppVisualTheme theme);

public Q_SLOTS:
    void refresh();

private:
    void applyLaunchAtLogin(bool enabled);

    SettingsStore& m_settings;
    ApplyLaunchAtLogin m_apply;
    std::function<bool()> m_installed;
    SettingsSwitch* m_launchSwitch;
    SettingsText* m_launchStatus;
    SettingsText* m_themeSubtitle = nullptr;
    ThemeModePicker* m_themePicker;
};
