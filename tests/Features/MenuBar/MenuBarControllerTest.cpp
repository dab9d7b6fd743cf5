#include "Features/MenuBar/MenuBarController.h"

#include "App/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Entry
{
    QString title; // empty for a separator
    QString shortcut;
    bool enabled;
};

QList<Entry> entries(const QMenu& menu)
{
    QList<Entry> out;
    for (const QAction* action : menu.actions()) {
        out.append({ action->isSeparator() ? QString() : action->text(),
            action->shortcut().toString(QKeySequence::PortableText), action->isEnabled() });
    }
    return out;
}

QAction* item(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

class MenuBarControllerTest : public ::testing::Test
{
protected:
    MenuBarControllerTest()
        : settings(defaults, credentials, { QStringLiteral("en-US") })
        , controller(
              settings, [this] { ++opened; }, [this] { ++cleared; }, [this] { ++settingsShown; },
              [this] { ++quits; })
    {
        controller.configure();
    }

    void expectMenu(bool paused)
    {
        const QList<Entry> expected = {
            { paused ? "Monitoring Paused" : "Monitoring Active", "", false },
            { "", "", true },
            { "Open Drawer", "Ctrl+O", true },
            { paused ? "Resume Monitoring" : "Pause Monitoring", "Ctrl+P", true },
            { "Clear History", "", true },
            { "", "", true },
            { "Settings", "Ctrl+,", true },
            { "", "", true },
            { "Quit", "Ctrl+Q", true },
        };
        const QList<Entry> actual = entries(*controller.menu());
        ASSERT_EQ(actual.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(actual[i].title, expected[i].title);
            EXPECT_EQ(actual[i].shortcut, expected[i].shortcut);
            EXPECT_EQ(actual[i].enabled, expected[i].enabled);
        }
    }

    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings;
    int opened = 0, cleared = 0, settingsShown = 0, quits = 0;
    MenuBarController controller;
};

TEST_F(MenuBarControllerTest, TrayItemCarriesTheIconNameAndMenu)
{
    const QSystemTrayIcon* tray = controller.statusItem();
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_FALSE(tray->icon().pixmap(22, 22).isNull()) << "the bundled picture loads";
    EXPECT_EQ(tray->toolTip(), "Vellisent");
    EXPECT_EQ(tray->contextMenu(), controller.menu());
    expectMenu(false);
}

TEST_F(MenuBarControllerTest, PauseItemTogglesTheStoredSettingAndRebuildsTheMenu)
{
    item(*controller.menu(), "Pause Monitoring")->trigger();
    EXPECT_TRUE(settings.monitoringPaused());
    EXPECT_EQ(defaults.boolValue("monitoring_paused"), true);
    expectMenu(true);

    // Triggered from the rebuilt menu, after the old items have been released.
    QTest::qWait(0);
    item(*controller.menu(), "Resume Monitoring")->trigger();
    EXPECT_FALSE(settings.monitoringPaused());
    EXPECT_EQ(defaults.boolValue("monitoring_paused"), false);
    expectMenu(false);

    // A change made elsewhere shows once the menu is rebuilt.
    settings.setMonitoringPaused(true);
    controller.configureMenu();
    expectMenu(true);

    // Rebuilding does not pile up items.
    QTest::qWait(0);
    QList<QAction*> owned = controller.menu()->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
    owned.removeAll(controller.menu()->menuAction());
    EXPECT_EQ(owned.size(), 9);
}

TEST_F(MenuBarControllerTest, ItemsRunTheirActionsAndTheStatusLineNone)
{
    item(*controller.menu(), "Open Drawer")->trigger();
    item(*controller.menu(), "Clear History")->trigger();
    item(*controller.menu(), "Settings")->trigger();
    item(*controller.menu(), "Quit")->trigger();
    item(*controller.menu(), "Monitoring Active")->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(settings.monitoringPaused());
}

} // namespace
