/*
 * Builds the General tab: a launch-at-login switch with a status line under it, and a theme row
 * whose subtitle follows the stored theme. Flipping the switch calls the apply function, writes
 * the outcome into the settings store and shows the returned message. Every store change runs
 * refresh, which brings the switch and the subtitle back in line with the store. The apply and
 * installed functions start as the platform service and can be replaced through setLaunchAtLogin.
 */
#include "Features/Settings/SettingsGeneralTab.h"

#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsText.h"
#include "Features/Settings/SettingsView.h"
#include "Settings/SettingsStore.h"
#include "Utils/ThemeModePicker.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsGeneralTab::SettingsGeneralTab(SettingsStore& settings, QWidget* parent)
    : TechCard(false, 10, parent)
    , m_settings(settings)
    , m_apply([](bool enabled) { return LaunchAtLoginService::apply(enabled); })
    , m_installed([] { return LaunchAtLoginService::runsInstalledProgram(); })
    , m_launchSwitch(new SettingsSwitch(QStringLiteral("Launch at login")))
    , m_launchStatus(SettingsView::statusText(QString(), &ThemePalette::muted))
    , m_themePicker(new ThemeModePicker(settings))
{
    setObjectName(QStringLiteral("GeneralTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    layout->addWidget(SettingsView::settingsRow(QStringLiteral("Launch at login"),
        QStringLiteral("Start the local clipboard engine after login."), m_launchSwitch));
    m_launchStatus->setObjectName(QStringLiteral("LaunchAtLoginStatus"));
    m_launchStatus->hide();
    layout->addWidget(m_launchStatus);

    SettingsRowFrame* themeRow = SettingsView::settingsRow(
        QStringLiteral("Theme"), themeSubtitleText(settings.visualTheme()), m_themePicker);
    // The subtitle label is the first SettingsLabelBlock found under the row built just above.
    // refresh uses it without a null check, so that row must contain one.
    m_themeSubtitle = themeRow->findChild<SettingsLabelBlock*>()->subtitleText();
    layout->addWidget(themeRow);

    connect(
        m_launchSwitch, &QAbstractButton::toggled, this, &SettingsGeneralTab::applyLaunchAtLogin);
    connect(&m_settings, &SettingsStore::changed, this, &SettingsGeneralTab::refresh);
    // Runs once so the switch starts at the stored value before any store signal arrives.
    refresh();
}

void SettingsGeneralTab::setLaunchAtLogin(ApplyLaunchAtLogin apply, std::function<bool()> installed)
{
    m_apply = std::move(apply);
    m_installed = std::move(installed);
}

QString SettingsGeneralTab::themeSubtitleText(AppVisualTheme theme)
{
    return theme == AppVisualTheme::glassNight ? QStringLiteral("Frosted translucent night")
                                               : QStringLiteral("Frosted translucent daylight");
}

void SettingsGeneralTab::refresh()
{
    // Compared first so an unchanged state writes nothing. The blocker keeps this programmatic
    // change from emitting toggled, which would re-enter applyLaunchAtLogin and apply the setting
    // again.
    if (m_launchSwitch->isChecked() != m_settings.launchAtLoginEnabled()) {
        const QSignalBlocker blocker(m_launchSwitch);
        m_launchSwitch->setChecked(m_settings.launchAtLoginEnabled());
    }
    m_themeSubtitle->setText(themeSubtitleText(m_settings.visualTheme()));
}

void SettingsGeneralTab::applyLaunchAtLogin(bool enabled)
{
    const auto result = m_apply(enabled);
    QString message;
    if (result.ok()) {
        m_settings.setLaunchAtLoginEnabled(enabled);
        message = result.value();
    } else {
        // On failure the stored value is forced off whatever was asked, so the refresh at the end
        // turns the switch back off even after a failed enable.
        m_settings.setLaunchAtLoginEnabled(false);
        message = QStringLiteral("Could not update launch at login: ") + result.error().message();
    }
    // The colour says how the program runs, not how the change went.
    m_launchStatus->setRole(m_installed() ? &ThemePalette::muted : &ThemePalette::warning);
    m_launchStatus->setText(message);
    m_launchStatus->show();
    // The switch has already moved to the requested state when this runs, so refresh makes it
    // match the stored outcome.
    refresh();
}
