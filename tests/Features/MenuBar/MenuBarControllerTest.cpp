#include "Features/MenuBar/MenuBarController.h"

#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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

// Share of the picture, laid on a plain background, that stands out from it by at least half
// the range of lightness.
double standingOut(const QPixmap& picture, Qt::GlobalColor background)
{
    QImage laid(picture.size(), QImage::Format_RGB32);
    laid.fill(background);
    QPainter painter(&laid);
    painter.drawPixmap(0, 0, picture);
    painter.end();
    const int backgroundLightness = QColor(background).lightness();
    int standing = 0;
    for (int y = 0; y < laid.height(); ++y) {
        for (int x = 0; x < laid.width(); ++x) {
            if (std::abs(laid.pixelColor(x, y).lightness() - backgroundLightness) >= 128)
                ++standing;
        }
    }
    return double(standing) / (laid.width() * laid.height());
}

// Panels come light and dark, and trays draw the picture as it is: at every size a tray asks
// for, a good part of it must stand out from black and from white alike.
TEST_F(MenuBarControllerTest, TrayIconReadsOnDarkAndLightPanelsAtEverySize)
{
    const QIcon icon = controller.statusItem()->icon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : { 16, 22, 24, 32, 48, 64 }) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << "drawn for this size, not scaled";
        const QPixmap picture = icon.pixmap(QSize(side, side));
        ASSERT_EQ(picture.size(), QSize(side, side));
        EXPECT_GE(standingOut(picture, Qt::black), 0.15);
        EXPECT_GE(standingOut(picture, Qt::white), 0.15);
    }
}

TEST_F(MenuBarControllerTest, PauseItemTogglesTheStoredSettingAndRebuildsTheMenu)
{
    item(*controller.menu(), "Pause Monitoring")->trigger();
    EXPECT_TRUE(settings.monitoringPaused());
    EXPECT_EQ(defaults.boolValue("monitoring_paused"), true);
    expectMenu(true);

    // Triggered from the rebuilt menu, after the old items have been released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    item(*controller.menu(), "Resume Monitoring")->trigger();
    EXPECT_FALSE(settings.monitoringPaused());
    EXPECT_EQ(defaults.boolValue("monitoring_paused"), false);
    expectMenu(false);

    // A change made elsewhere shows once the menu is rebuilt.
    settings.setMonitoringPaused(true);
    controller.configureMenu();
    expectMenu(true);

    // Rebuilding does not pile up items.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// The menu opened for real on the X server, the keys pressed through XTest as a keyboard would
// send them: each shortcut closes the menu and runs its item.
TEST_F(MenuBarControllerTest, ShortcutsChooseTheirItemsWhileTheMenuIsOpen)
{
    struct Case
    {
        const char* keys; // as xdotool names them
        std::function<bool()> happened;
    };
    const Case cases[] = {
        { "ctrl+o", [this] { return opened == 1; } },
        { "ctrl+p", [this] { return settings.monitoringPaused(); } },
        { "ctrl+comma", [this] { return settingsShown == 1; } },
        { "ctrl+q", [this] { return quits == 1; } },
    };
    QMenu* menu = controller.menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Away from the pointer, so no hover picks an item.
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }));
        // The keyboard reaches the open menu once an arrow key moves its highlight.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QProcess::execute("xdotool", { "key", "Down" });
                return QTest::qWaitFor([&] { return menu->activeAction() != nullptr; }, 500);
            },
            20000));

        QProcess::execute("xdotool", { "key", c.keys });
        EXPECT_TRUE(QTest::qWaitFor(c.happened, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 10000));
    }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(cleared, 0);
    expectMenu(true);

    // Closed, the menu takes no keys: the same shortcut in another window does nothing.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 1);
}

} // namespace
