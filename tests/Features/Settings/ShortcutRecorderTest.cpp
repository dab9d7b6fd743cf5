/*
 * Drives the settings window's shortcut recorder end to end on a live X server, so each test
 * checks the stored setting, the on-screen text and the server's grab state together. Keys are
 * sent with xdotool, and the real HotkeyManager grabs combinations through X11GlobalHotkeys. The
 * fixture binds Super+Shift+V to toggling the drawer and routes the settings fixture's save and
 * suspend callbacks into the manager. It then opens the window on the drawer tab and keeps its
 * shortcut section. Tests call startListening before typing and then wait for listening to end,
 * because the recorder finishes asynchronously; whether a combination is held is judged by
 * grabbing it from a second client.
 */
#include "Features/Settings/SettingsDrawerTab.h"
#include "Features/Settings/SettingsHeader.h"
#include "Features/Settings/SettingsTestFixture.h"
#include "Features/Settings/ShortcutRecorderView.h"
#include "Platform/X11GlobalHotkeys.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/OtherClientGrab.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Key code 9 with the command and shift bits, which the display tests in AppShortcutTest show as
// Super+Shift+V; the fixture starts with this binding.
const AppShortcut CommandShiftV { 0x09, AppShortcut::commandModifier | AppShortcut::shiftModifier };
// Key code 0x28 (40), which the display tests name K; fileHoldsShortcut looks for this code in the
// stored settings.
const AppShortcut CommandShiftK { 0x28, AppShortcut::commandModifier | AppShortcut::shiftModifier };
// Key code 0x31 (49), shown as Space; Super+Space draws the input-source warning in
// AReservedCombinationNeedsSaveAnyway.
const AppShortcut CommandSpace { 0x31, AppShortcut::commandModifier };
// Key code 0x30 (48), Tab's code, which is kept after Super+Tab is saved anyway.
const AppShortcut CommandTab { 0x30, AppShortcut::commandModifier };

// Key presses through XTest, as the keyboard would make them.
void type(const QString& keys)
{
    // xdotool exits with 0 only when it sent the keys; a nonzero status records a fatal failure,
    // though the calling test keeps running after this helper returns.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
}

// Whether another client can grab the combination right now (it cannot while this program
// holds it).
bool freeForOthers(const QString& key, const QString& modifiers)
{
    // A true result means the combination was free for another client, so tests expect false for
    // any combination this program currently holds.
    OtherClientGrab other(key, modifiers);
    return other.held();
}

// The settings window with the real hot-key manager grabbing on this X server: what the
// recorder saves is what the server has grabbed.
class ShortcutRecorderTest : public ::testing::Test
{
protected:
    // The manager is built before the save and suspend callbacks that capture it are set, and the
    // window is opened only after both are in place, so recording in it reaches the manager.
    void SetUp() override
    {
        // Only toggleDrawer is bound; its action counts presses in toggles, which is how tests
        // tell a real grab firing apart from keys reaching the recorder.
        manager = std::make_unique<HotkeyManager>(
            HotkeyManager::Shortcuts { { AppAction::toggleDrawer, CommandShiftV } },
            HotkeyManager::Actions { { AppAction::toggleDrawer, [this] { ++toggles; } } },
            globalHotkeys);
        // A recorded shortcut is saved through updateShortcut, so the stored value and the X grab
        // change together; its result is handed back to the settings code.
        f.save = [this](AppAction action, const AppShortcut& shortcut) {
            return manager->updateShortcut(shortcut, action);
        };
        // The tests expect suspension to release the program's grabs while listening, so the
        // combination being typed reaches the recorder instead of firing the action.
        f.suspend = [this](bool suspended) { manager->setSuspended(suspended); };
        view = f.open();
        // xdotool sends keys to the focused window, so nothing may be typed until the settings
        // window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        view->selectTab(SettingsTab::drawer);
        section = view->drawerTab()->shortcutSection();
    }
    void TearDown() override
    {
        // The controller is reset before the manager that the fixture's callbacks point into.
        f.controller.reset();
        manager.reset();
    }

    // Pending events are processed first so the section is laid out before the click; the focus
    // wait matters because typed keys would otherwise miss the recorder.
    void startListening()
    {
        QCoreApplication::processEvents();
        section->setShortcutButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return section->recorder()->hasFocus(); }, 5000));
        // The button label is the visible sign of listening; U+2026 is the ellipsis character.
        ASSERT_EQ(section->setShortcutButton()->text(), QStringLiteral("Listening\u2026"));
    }

    // Listening means the section has an action it is recording for; the tests expect this to
    // clear once a combination is accepted, refused or cancelled, or the window closes.
    bool listening() const { return section->recordingAction().has_value(); }

    bool fileHoldsShortcut() const
    {
        const QJsonObject stored = f.stored();
        // Each setting is stored as an object whose "value" field holds the number; a missing key
        // or field reads as 0, which never matches.
        const auto number = [&](const char* key) {
            return stored.value(QLatin1String(key))
                .toObject()
                .value(QStringLiteral("value"))
                .toInteger();
        };
        return QTest::qWaitFor(
            [&] {
                // 0x28 is CommandShiftK's key code and 0x300 is the mask the display tests name
                // Super+Shift, so both must be written before the new shortcut counts as stored.
                return number("shortcut_toggle_drawer_keycode") == 0x28
                    && number("shortcut_toggle_drawer_modifiers") == 0x300;
            },
            5000);
    }

    // Declared before f, which takes it by reference; members are destroyed in reverse order, so
    // it outlives the fixture.
    InMemoryCredentialStore credentials;
    SettingsTestFixture f { credentials };
    // Declared before manager, which is handed it in SetUp, so the manager is destroyed first even
    // without TearDown.
    X11GlobalHotkeys globalHotkeys;
    std::unique_ptr<HotkeyManager> manager;
    SettingsView* view = nullptr;
    SettingsShortcutSection* section = nullptr;
    // Counts toggleDrawer actions fired by the real grab; tests expect it to stay 0 while
    // recording.
    int toggles = 0;
};

// Records Super+Shift+K and checks every place it must land: the model, the file, the header pill,
// the button, the recorder, the server grab and, last, that pressing it fires the action once.
TEST_F(ShortcutRecorderTest, RecordedShortcutIsGrabbedThenStored)
{
    startListening();
    type(QStringLiteral("super+shift+k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandShiftK);
    // The settings file is written shortly after a change, off the window's thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileHoldsShortcut(); }, 5000));
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Shift+K"));
    EXPECT_EQ(section->setShortcutButton()->text(), QStringLiteral("Set Shortcut"));
    EXPECT_TRUE(section->recorder()->isHidden());
    // The new combination is held by this program now, so another client's grab of it fails.
    EXPECT_FALSE(freeForOthers(QStringLiteral("AC08"), QStringLiteral("super+shift")));
    EXPECT_TRUE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")))
        << "the old combination is let go";
    // Typed after listening has ended, the combination goes to the grab rather than the recorder,
    // so toggles rises to 1.
    type(QStringLiteral("super+shift+k"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 5000));
}

TEST_F(ShortcutRecorderTest, ACombinationTakenByAnotherClientFailsAndKeepsTheOldOne)
{
    // The other client grabs exactly Super+Alt+K; pressed with Num Lock on, the keys reach the
    // recorder (which drops the lock), while registering means taking every lock variant.
    OtherClientGrab other(QStringLiteral("AC08"), QStringLiteral("super+alt"));
    // The test proves nothing unless the other client really holds the combination; its answer is
    // printed to show why not.
    ASSERT_TRUE(other.held()) << other.answer().toStdString();
    startListening();
    // Num Lock is turned on before the press and off after it, so the keyboard is left as it was
    // for later tests.
    type(QStringLiteral("Num_Lock"));
    type(QStringLiteral("super+alt+k"));
    type(QStringLiteral("Num_Lock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    // The failure message names the shortcut that was kept, which is the one held before
    // recording.
    EXPECT_EQ(
        section->registrationMessage(), QStringLiteral("Registration failed; kept Super+Shift+V."));
    EXPECT_TRUE(section->registrationLine()->isVisible());
    EXPECT_EQ(section->registrationLine()->colour(), SettingsShortcutSection::standardRed());
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandShiftV);
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Shift+V"));
    // The old grab, let go while listening, must be taken again after the failed registration.
    EXPECT_FALSE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")))
        << "the old shortcut is registered again";
    type(QStringLiteral("super+shift+v"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles == 1; }, 5000));
}

// Super+Space is reserved: recording it ends listening with a warning and changes nothing until
// Save Anyway is clicked.
TEST_F(ShortcutRecorderTest, AReservedCombinationNeedsSaveAnyway)
{
    startListening();
    type(QStringLiteral("super+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_EQ(section->warningMessage(),
        QStringLiteral("Switching input source commonly uses Super+Space."));
    EXPECT_TRUE(section->saveAnywayButton()->isVisible());
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandShiftV);

    // Starting again forgets the warning.
    startListening();
    // A fresh start hides the earlier Save Anyway button before anything is typed.
    EXPECT_FALSE(section->saveAnywayButton()->isVisible());
    type(QStringLiteral("super+space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->saveAnywayButton()->isVisible(); }, 5000));
    // Focus is put on the button first so the test can check where focus goes once the click hides
    // it.
    section->saveAnywayButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(section->saveAnywayButton()->hasFocus());
    section->saveAnywayButton()->click();
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandSpace);
    EXPECT_FALSE(section->warningMessage().has_value());
    EXPECT_FALSE(section->saveAnywayButton()->isVisible());
    // The hidden button's focus goes to the row's own button, not on through the window to the
    // first tab button.
    EXPECT_TRUE(section->setShortcutButton()->hasFocus());
    // Once saved anyway, the reserved combination is grabbed like any other.
    EXPECT_FALSE(freeForOthers(QStringLiteral("SPCE"), QStringLiteral("super")));
}

TEST_F(ShortcutRecorderTest, EscapeAndRefusalsLeaveTheOldGrabInPlace)
{
    startListening();
    // While listening the program's own keys are released: the current one reaches the recorder.
    EXPECT_TRUE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")));
    // A lone modifier press leaves the recorder listening.
    type(QStringLiteral("shift"));
    EXPECT_TRUE(listening()) << "a modifier alone records nothing";
    // Escape cancels without saving, and the grab released at the start must come back.
    type(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_TRUE(section->recorder()->isHidden());
    EXPECT_EQ(section->setShortcutButton()->text(), QStringLiteral("Set Shortcut"));
    EXPECT_FALSE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")));

    startListening();
    // A plain letter is refused: the conflict line shows, while the current shortcut and its grab
    // stay as they were.
    type(QStringLiteral("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_EQ(
        section->conflictMessage(), QStringLiteral("Shortcut must include a non-modifier key."));
    EXPECT_TRUE(section->conflictLine()->isVisible());
    EXPECT_EQ(section->currentShortcutText()->text(), QStringLiteral("Super+Shift+V"));
    EXPECT_FALSE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")));

    // The stored shortcut itself can be recorded: it is registered again and the lines clear.
    startListening();
    type(QStringLiteral("super+shift+v"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    // The stored combination was released while listening, so typing it reached the recorder and
    // did not fire the action.
    EXPECT_EQ(toggles, 0) << "the drawer did not open while recording";
    EXPECT_FALSE(section->conflictMessage().has_value());
    EXPECT_FALSE(section->registrationMessage().has_value());
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandShiftV);
    EXPECT_FALSE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")));

    // Closing the window while listening takes the keys back too.
    startListening();
    // Closing while listening must end listening and lift the suspension; otherwise the grab would
    // stay released after the window goes.
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_FALSE(manager->isSuspended());
    EXPECT_FALSE(freeForOthers(QStringLiteral("AB04"), QStringLiteral("super+shift")));
}

TEST_F(ShortcutRecorderTest, KeysWithALinuxNameShowItOnceRecorded)
{
    // Super+Tab is one of the desktop's own combinations: warned about, then saved anyway.
    startListening();
    type(QStringLiteral("super+Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->saveAnywayButton()->isVisible(); }, 5000));
    EXPECT_EQ(section->warningMessage(), QStringLiteral("App switching commonly uses Super+Tab."));
    section->saveAnywayButton()->click();
    EXPECT_EQ(f.settings->toggleDrawerShortcut(), CommandTab) << "the stored code is Tab's, 48";
    EXPECT_EQ(section->currentShortcutText()->text(), QStringLiteral("Super+Tab"));
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Tab"));
    EXPECT_FALSE(freeForOthers(QStringLiteral("TAB"), QStringLiteral("super")));

    // One without a warning: the row and the pill name the key as the keyboard does.
    startListening();
    // Page_Down is the key name xdotool takes; the model stores key code 0x79 (121), which the
    // display tests name Page Down.
    type(QStringLiteral("super+shift+Page_Down"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
    EXPECT_EQ(f.settings->toggleDrawerShortcut(),
        (AppShortcut { 0x79, AppShortcut::commandModifier | AppShortcut::shiftModifier }));
    EXPECT_EQ(section->currentShortcutText()->text(), QStringLiteral("Super+Shift+Page Down"));
    EXPECT_EQ(view->header()->shortcutText(), QStringLiteral("Super+Shift+Page Down"));
}

TEST_F(ShortcutRecorderTest, ThePageScrollsTheRecorderIntoView)
{
    // The row's button just inside the bottom of the page: the recorder opens below it.
    QScrollArea* area = view->scrollArea();
    QPushButton* button = section->setShortcutButton();
    QCoreApplication::processEvents();
    // Scrolls only as far as needed, with no margin, so the button sits at the viewport's lower
    // edge and the recorder opening below it starts out of view.
    area->ensureWidgetVisible(button, 0, 0);
    QCoreApplication::processEvents();
    // True only when the widget's whole rectangle, mapped into viewport coordinates, lies inside
    // the viewport.
    const auto inView = [&](QWidget* widget) {
        const QRect place(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        return area->viewport()->rect().contains(place);
    };
    ASSERT_TRUE(inView(button));
    // The scroll position before clicking; opening the recorder must raise it.
    const int before = area->verticalScrollBar()->value();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->recorder()->hasFocus(); }, 5000));
    // One more event pass lets the scroll to the recorder take effect before the position is read.
    QCoreApplication::processEvents();
    EXPECT_GT(area->verticalScrollBar()->value(), before);
    EXPECT_TRUE(inView(section->recorder())) << "the whole box shows";
    // Escape ends listening so the suspension is lifted before teardown.
    type(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening(); }, 5000));
}

} // namespace
