/*
 * Checks that each click on the General tab's theme picker stores the theme in the settings and in
 * TechTheme, and that the picker follows a theme set on the settings directly; TechTheme reads
 * this store only during the test.
 */
#include "Features/Settings/SettingsGeneralTab.h"

#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Utils/TechTheme.h"
#include "Utils/ThemeModePicker.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SettingsGeneralTabTest, ThemePickerStoresEveryClickAndFollowsTheSettings)
{
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings(defaults, credentials, QStringList {});
    TechTheme::setThemeSource([&settings] { return settings.visualTheme(); });
    SettingsGeneralTab tab(settings);
    ThemeModePicker& picker = *tab.themePicker();
    // Drops the writes made while the tab was built, so changedKeys holds only what the clicks
    // wrote.
    defaults.clearLog();

    QTest::mouseClick(picker.button(AppVisualTheme::glassDay), Qt::LeftButton);
    EXPECT_EQ(settings.visualTheme(), AppVisualTheme::glassDay);
    EXPECT_EQ(TechTheme::activeTheme(), AppVisualTheme::glassDay);
    // A second click on the button already chosen still writes the key, which is why the log holds
    // it twice.
    QTest::mouseClick(picker.button(AppVisualTheme::glassDay), Qt::LeftButton);
    EXPECT_EQ(defaults.changedKeys(),
        (QStringList { QStringLiteral("visual_theme"), QStringLiteral("visual_theme") }));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("visual_theme")), QStringLiteral("glassDay"));

    // Set elsewhere (another settings view), the picker follows.
    settings.setVisualTheme(AppVisualTheme::glassNight);
    EXPECT_EQ(picker.selection(), AppVisualTheme::glassNight);
    TechTheme::setThemeSource({});
}

} // namespace
