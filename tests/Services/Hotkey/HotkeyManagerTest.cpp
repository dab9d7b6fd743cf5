/*
 * Tests HotkeyManager first against FakeGlobalHotkeys, which logs each registration and
 * unregistration and can refuse or accept a combination, then against X11GlobalHotkeys with key
 * presses injected through XTest. FakeSetup builds the manager only after a test has set up its
 * refusals, so the constructor's registrations see them. HotkeyLog collects the hot-key category's
 * critical messages over the same span. The tests check several behaviours: fallback to the
 * default at launch, rollback to the last working shortcut after a failed update, the error text
 * and change signals, queued dispatch of presses, and releasing keys on suspension and
 * destruction.
 */
#include "Services/Hotkey/HotkeyManager.h"

#include "Platform/X11Display.h"
#include "Platform/X11GlobalHotkeys.h"
#include "Platform/X11Keyboard.h"
#include "Support/FakeGlobalHotkeys.h"
#include "Support/OtherClientGrab.h"
#include "Support/RunUntil.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xtest.h>

namespace {

// Each constant is named after the combination it displays as; the expected texts below show, for
// example, CommandShiftV as Super+Shift+V. CommandShiftV and ControlShiftV share key code 9 and
// differ only in modifier flags, so refusing one must not affect the other.
const AppShortcut CommandShiftV { 9, 0x300 };
const AppShortcut OptionShiftR { 15, 0xA00 };
const AppShortcut CommandOptionK { 40, 0x900 };
const AppShortcut OptionControlD { 2, 0x1800 };
const AppShortcut ControlShiftV { 9, 0x1200 };

using Combination = FakeGlobalHotkeys::Combination;
using Call = FakeGlobalHotkeys::Call;

// The fake's refusals and registered() map are keyed by this pair, so expectations compare key
// code and flags field for field.
Combination combination(const AppShortcut& shortcut)
{
    return { shortcut.keyCode, shortcut.modifierFlags };
}

// These build expected entries of the fake's call log; an unregistration carries an empty
// combination because only its id is compared.
Call registration(quint32 id, const AppShortcut& shortcut)
{
    return { Call::Kind::registration, id, combination(shortcut) };
}

Call unregistration(quint32 id)
{
    return { Call::Kind::unregistration, id, {} };
}

// The hot-key category's messages while alive.
class HotkeyLog
{
public:
    // Clears the static list before installing the handler, so each instance sees only messages
    // logged while it lives; the destructor puts back whichever handler was active before.
    HotkeyLog()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&HotkeyLog::handle);
    }
    ~HotkeyLog() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Only critical messages of category Vellisent.hotkey are kept; every other message is
    // dropped, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtCriticalMsg && qstrcmp(context.category, "Vellisent.hotkey") == 0)
            s_messages << message;
    }
    // This list is static because a Qt message handler is a plain function pointer with no object
    // behind it; two live instances would share and clear the same list.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// A manager over the fake service with a counter behind the toggle action.
struct FakeSetup
{
    // The default maps toggleDrawer to CommandShiftV, the shortcut the tests expect the manager to
    // fall back and roll back to.
    explicit FakeSetup(
        HotkeyManager::Shortcuts shortcuts = { { AppAction::toggleDrawer, CommandShiftV } })
        : initial(std::move(shortcuts))
    { }
    // Construction waits for make() so a test can refuse combinations on hotkeys first; only
    // toggleDrawer gets an action, which counts into toggles.
    HotkeyManager& make()
    {
        manager = std::make_unique<HotkeyManager>(initial,
            HotkeyManager::Actions { { AppAction::toggleDrawer, [this] { ++toggles; } } }, hotkeys);
        return *manager;
    }

    HotkeyManager::Shortcuts initial;
    // Declared before manager, so members are destroyed in reverse and the manager goes first,
    // while the service it unregisters from still exists.
    FakeGlobalHotkeys hotkeys;
    int toggles = 0;
    std::unique_ptr<HotkeyManager> manager;
};

} // namespace

TEST(HotkeyManager, LaunchRegistersTheStoredShortcutOrSilentlyFallsBackToTheDefault)
{
    struct Case
    {
        const char* name;
        std::vector<AppShortcut> refused;
        std::map<quint32, Combination> registered;
        QStringList log;
    };
    // Each case lists the combinations refused before launch, the expected id-to-combination
    // registrations and the critical log. With the stored CommandOptionK refused, one failure is
    // logged and the default takes id 1. With both refused, nothing stays registered and two
    // failures are logged. Launch never sets lastError.
    const std::vector<Case> cases {
        { "stored shortcut free", {}, { { 1, combination(CommandOptionK) } }, {} },
        { "stored shortcut taken", { CommandOptionK }, { { 1, combination(CommandShiftV) } },
            { QStringLiteral("RegisterEventHotKey failed with status 10") } },
        { "stored and default taken", { CommandOptionK, CommandShiftV }, {},
            { QStringLiteral("RegisterEventHotKey failed with status 10"),
                QStringLiteral("RegisterEventHotKey failed with status 10") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetup setup({ { AppAction::toggleDrawer, CommandOptionK } });
        for (const AppShortcut& shortcut : c.refused)
            setup.hotkeys.refuse(combination(shortcut));
        HotkeyLog log;
        HotkeyManager& manager = setup.make();

        EXPECT_EQ(setup.hotkeys.registered(), c.registered);
        EXPECT_EQ(log.messages(), c.log);
        EXPECT_EQ(manager.lastError(), std::nullopt);
        // The active shortcut is the default whenever the stored one was refused, even if the
        // default could not be registered either.
        const AppShortcut expected = c.refused.empty() ? CommandOptionK : CommandShiftV;
        EXPECT_EQ(manager.activeShortcuts(),
            (HotkeyManager::Shortcuts { { AppAction::toggleDrawer, expected } }));
        // The default is also what a failed update later reverts to.
        setup.hotkeys.refuse(combination(OptionControlD));
        manager.updateShortcut(OptionControlD, AppAction::toggleDrawer);
        // With both refused, the rollback target is the still-refused default, hence the "either"
        // text; otherwise the rollback succeeds and names the shortcut in use.
        const QString expectedError = c.refused.size() == 2
            ? QStringLiteral(
                "Could not register Ctrl+Alt+D. Could not restore Super+Shift+V either.")
            : QStringLiteral("Could not register Ctrl+Alt+D. Reverted to ")
                + expected.displayString() + QStringLiteral(".");
        EXPECT_EQ(manager.lastError(), expectedError);
    }
}

TEST(HotkeyManager, ASuccessfulUpdateSwapsTheKeyAndClearsTheError)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    setup.hotkeys.refuse(combination(CommandOptionK));
    // An error is left in place first, so the later success can be seen to clear it.
    ASSERT_FALSE(manager.updateShortcut(CommandOptionK, AppAction::toggleDrawer));
    ASSERT_TRUE(manager.lastError().has_value());

    QSignalSpy errors(&manager, &HotkeyManager::lastErrorChanged);
    QSignalSpy shortcuts(&manager, &HotkeyManager::activeShortcutsChanged);
    // With the log cleared only the update's calls remain: a replacement unregisters id 1 before
    // registering the new combination.
    setup.hotkeys.clearCalls();
    EXPECT_TRUE(manager.updateShortcut(OptionControlD, AppAction::toggleDrawer));
    EXPECT_EQ(setup.hotkeys.calls(),
        (std::vector<Call> { unregistration(1), registration(1, OptionControlD) }));
    EXPECT_EQ(manager.lastError(), std::nullopt);
    // One lastErrorChanged is emitted for the cleared error and one activeShortcutsChanged for the
    // swap.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(shortcuts.count(), 1);
    EXPECT_EQ(manager.activeShortcuts().at(AppAction::toggleDrawer), OptionControlD);

    // The same shortcut again is registered anew, and observers hear that nothing is wrong.
    setup.hotkeys.clearCalls();
    EXPECT_TRUE(manager.updateShortcut(OptionControlD, AppAction::toggleDrawer));
    EXPECT_EQ(setup.hotkeys.calls(),
        (std::vector<Call> { unregistration(1), registration(1, OptionControlD) }));
    // Saving the same shortcut again still emits lastErrorChanged, with an empty optional as its
    // argument, although the error was already empty.
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.last().at(0).value<std::optional<QString>>(), std::nullopt);
}

TEST(HotkeyManager, AFailedUpdateRollsBackToTheLastWorkingShortcut)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    setup.hotkeys.refuse(combination(CommandOptionK));
    setup.hotkeys.refuse(combination(ControlShiftV));
    setup.hotkeys.clearCalls();
    HotkeyLog log;
    QSignalSpy errors(&manager, &HotkeyManager::lastErrorChanged);

    EXPECT_FALSE(manager.updateShortcut(CommandOptionK, AppAction::toggleDrawer));
    // A failed update unregisters, tries the new combination, then registers the previous
    // CommandShiftV again under the same id, so the registered map ends as it began.
    EXPECT_EQ(setup.hotkeys.calls(),
        (std::vector<Call> {
            unregistration(1), registration(1, CommandOptionK), registration(1, CommandShiftV) }));
    EXPECT_EQ(setup.hotkeys.registered(),
        (std::map<quint32, Combination> { { 1, combination(CommandShiftV) } }));
    EXPECT_EQ(manager.lastError(),
        QStringLiteral("Could not register Super+Alt+K. Reverted to Super+Shift+V."));
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(manager.activeShortcuts().at(AppAction::toggleDrawer), CommandShiftV);
    // Two critical messages are logged: the service's refusal and the manager's rollback notice.
    EXPECT_EQ(log.messages(),
        (QStringList { QStringLiteral("RegisterEventHotKey failed with status 10"),
            QStringLiteral("Failed to register shortcut Super+Alt+K, rolling back") }));

    // A second failure still goes back to the shortcut that worked, not to the one refused.
    EXPECT_FALSE(manager.updateShortcut(ControlShiftV, AppAction::toggleDrawer));
    // The rollback target is still CommandShiftV, because the refused CommandOptionK never became
    // the last working shortcut.
    EXPECT_EQ(manager.lastError(),
        QStringLiteral("Could not register Ctrl+Shift+V. Reverted to Super+Shift+V."));
    EXPECT_EQ(setup.hotkeys.registered(),
        (std::map<quint32, Combination> { { 1, combination(CommandShiftV) } }));
}

TEST(HotkeyManager, SaysSoWhenTheRollBackFailsToo)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    setup.hotkeys.refuse(combination(CommandOptionK));
    setup.hotkeys.refuse(combination(CommandShiftV));

    EXPECT_FALSE(manager.updateShortcut(CommandOptionK, AppAction::toggleDrawer));
    EXPECT_EQ(manager.lastError(),
        QStringLiteral("Could not register Super+Alt+K. Could not restore Super+Shift+V either."));
    // With the rollback refused too, nothing is registered, yet activeShortcuts still reports
    // CommandShiftV.
    EXPECT_TRUE(setup.hotkeys.registered().empty());
    EXPECT_EQ(manager.activeShortcuts().at(AppAction::toggleDrawer), CommandShiftV);

    // Once a key can be had again, the next update works as usual.
    setup.hotkeys.accept(combination(CommandShiftV));
    // accept() lifts the earlier refusal, so this update registers and clears the error.
    EXPECT_TRUE(manager.updateShortcut(CommandShiftV, AppAction::toggleDrawer));
    EXPECT_EQ(manager.lastError(), std::nullopt);
}

TEST(HotkeyManager, AnActionWithoutAWorkingShortcutRetriesTheNewOne)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    setup.hotkeys.refuse(combination(OptionShiftR));
    setup.hotkeys.clearCalls();

    // screenshotOCR had no shortcut, so id 2 is registered with no unregistration first. The
    // rollback retries the same refused combination, which gives a second identical call and the
    // "Alt+Shift+R either" text.
    EXPECT_FALSE(manager.updateShortcut(OptionShiftR, AppAction::screenshotOCR));
    EXPECT_EQ(setup.hotkeys.calls(),
        (std::vector<Call> { registration(2, OptionShiftR), registration(2, OptionShiftR) }));
    EXPECT_EQ(manager.lastError(),
        QStringLiteral("Could not register Alt+Shift+R. Could not restore Alt+Shift+R either."));
    // The refused shortcut is still listed as active for screenshotOCR, since there was no earlier
    // one to revert to.
    EXPECT_EQ(manager.activeShortcuts(),
        (HotkeyManager::Shortcuts { { AppAction::toggleDrawer, CommandShiftV },
            { AppAction::screenshotOCR, OptionShiftR } }));
}

TEST(HotkeyManager, RunsTheBoundActionOnALaterTurnOfTheEventLoop)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    ASSERT_TRUE(manager.updateShortcut(OptionShiftR, AppAction::screenshotOCR));

    // press() only queues the action; the counter stays at 0 until the event loop runs.
    setup.hotkeys.press(1);
    EXPECT_EQ(setup.toggles, 0);
    setup.hotkeys.press(1);
    setup.hotkeys.press(2); // registered, but no action bound
    setup.hotkeys.press(7); // no such action
    // The two presses of id 1 toggle twice; id 2 has no bound action and id 7 is unknown, so both
    // add nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(setup.toggles, 2);

    // A press still queued when the manager goes away is dropped, and the keys are given back.
    setup.hotkeys.press(1);
    // Destroying the manager with a press still queued drops that press and unregisters every key.
    setup.manager.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(setup.toggles, 2);
    EXPECT_TRUE(setup.hotkeys.registered().empty());
}

TEST(HotkeyManager, ReleasesTheKeysWhileSuspended)
{
    FakeSetup setup;
    HotkeyManager& manager = setup.make();
    ASSERT_TRUE(manager.updateShortcut(OptionShiftR, AppAction::screenshotOCR));

    // Suspension unregisters every key, and a press arriving meanwhile runs nothing.
    manager.setSuspended(true);
    EXPECT_TRUE(setup.hotkeys.registered().empty());
    setup.hotkeys.press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(setup.toggles, 0);

    // Resuming registers both ids again with their active shortcuts.
    manager.setSuspended(false);
    EXPECT_EQ(setup.hotkeys.registered(),
        (std::map<quint32, Combination> {
            { 1, combination(CommandShiftV) }, { 2, combination(OptionShiftR) } }));

    // Saving a recorded shortcut ends the suspension.
    manager.setSuspended(true);
    // Updating while suspended ends the suspension and registers all keys again, with the updated
    // one under id 1.
    EXPECT_TRUE(manager.updateShortcut(OptionControlD, AppAction::toggleDrawer));
    EXPECT_FALSE(manager.isSuspended());
    EXPECT_EQ(setup.hotkeys.registered(),
        (std::map<quint32, Combination> {
            { 1, combination(OptionControlD) }, { 2, combination(OptionShiftR) } }));
    setup.hotkeys.press(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(setup.toggles, 1);
}

namespace {

// Key presses as the keyboard would make them, through XTest.
void pressChord(std::initializer_list<xcb_keysym_t> modifiers, const char* keyName)
{
    xcb_connection_t* connection = X11Display::qtConnection();
    const X11Keyboard keyboard(connection);
    // ASSERT_TRUE inside the lambda returns only from the lambda, so a missing keycode records a
    // failure and skips that one event, not the rest of the chord.
    const auto fake = [&](uint8_t type, std::optional<xcb_keycode_t> key) {
        ASSERT_TRUE(key.has_value());
        xcb_test_fake_input(connection, type, *key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    };
    // The modifiers go down in order, the key is pressed and released, then the modifiers are
    // released. The final flush sends the queued fake input, which xcb would otherwise keep in its
    // output buffer.
    for (xcb_keysym_t modifier : modifiers)
        fake(XCB_KEY_PRESS, keyboard.keycodeForKeysym(modifier));
    fake(XCB_KEY_PRESS, keyboard.keycodeForXkbName(keyName));
    fake(XCB_KEY_RELEASE, keyboard.keycodeForXkbName(keyName));
    for (xcb_keysym_t modifier : modifiers)
        fake(XCB_KEY_RELEASE, keyboard.keycodeForKeysym(modifier));
    xcb_flush(connection);
}

constexpr xcb_keysym_t SuperL = 0xffeb;
constexpr xcb_keysym_t ShiftL = 0xffe1;
constexpr xcb_keysym_t AltL = 0xffe9;
constexpr xcb_keysym_t ControlL = 0xffe3;

// The number of toggles a key chord caused. A marker combination grabbed beside the manager's
// is pressed after it, and its press is taken on a later turn of the event loop, as the
// manager's actions are: once it is, every action the chord started has run.
int togglesAfter(int& toggles, std::initializer_list<xcb_keysym_t> modifiers, const char* keyName)
{
    constexpr quint32 markerId = 99;
    X11GlobalHotkeys markerKeys;
    const bool registered = markerKeys.registerHotkey(markerId, 46 /* M */, 0x1000 | 0x800).ok();
    EXPECT_TRUE(registered) << "the marker combination Ctrl+Alt+M is taken";
    bool marked = false;
    QObject::connect(
        &markerKeys, &GlobalHotkeys::pressed, &markerKeys, [&] { marked = true; },
        Qt::QueuedConnection);
    // The result is the difference from this count, so toggles from earlier chords do not add to
    // it.
    const int before = toggles;
    pressChord(modifiers, keyName);
    pressChord({ ControlL, AltL }, "AB07");
    // registered is checked first, so a failed grab does not wait 30 seconds for a press that
    // cannot come.
    EXPECT_TRUE(registered && runUntil([&] { return marked; }, 30000))
        << "the marker's press never came";
    return toggles - before;
}

} // namespace

TEST(HotkeyManagerOnX11, APressedShortcutRunsItsActionOnTheGuiThread)
{
    int toggles = 0;
    QThread* actionThread = nullptr;
    X11GlobalHotkeys hotkeys;
    HotkeyManager manager({ { AppAction::toggleDrawer, CommandShiftV } },
        { { AppAction::toggleDrawer,
            [&] {
                ++toggles;
                actionThread = QThread::currentThread();
            } } },
        hotkeys);

    // Super+Shift with AB04 must fire the CommandShiftV grab exactly once; Ctrl+Shift on the same
    // key must not, since the modifiers differ.
    EXPECT_EQ(togglesAfter(toggles, { SuperL, ShiftL }, "AB04"), 1);
    // The recorded thread must be the application object's thread.
    EXPECT_EQ(actionThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(togglesAfter(toggles, { ControlL, ShiftL }, "AB04"), 0);
}

TEST(HotkeyManagerOnX11, AShortcutAnotherProgramHoldsFallsBackAndRollsBack)
{
    // Another client already holds the stored Super+Alt grab, so launch falls back to
    // CommandShiftV with only a log message and no lastError.
    OtherClientGrab other(QStringLiteral("AC08"), QStringLiteral("super+alt"));
    ASSERT_TRUE(other.held());
    int toggles = 0;
    HotkeyLog log;
    X11GlobalHotkeys hotkeys;
    HotkeyManager manager({ { AppAction::toggleDrawer, CommandOptionK } },
        { { AppAction::toggleDrawer, [&] { ++toggles; } } }, hotkeys);
    EXPECT_EQ(manager.lastError(), std::nullopt);
    EXPECT_EQ(manager.activeShortcuts().at(AppAction::toggleDrawer), CommandShiftV);
    EXPECT_EQ(log.messages(),
        QStringList { QStringLiteral("RegisterEventHotKey failed with status 10") });
    EXPECT_EQ(togglesAfter(toggles, { SuperL, ShiftL }, "AB04"), 1);

    EXPECT_FALSE(manager.updateShortcut(CommandOptionK, AppAction::toggleDrawer));
    EXPECT_EQ(manager.lastError(),
        QStringLiteral("Could not register Super+Alt+K. Reverted to Super+Shift+V."));
    // After the failed update, the default it rolled back to still fires exactly once.
    EXPECT_EQ(togglesAfter(toggles, { SuperL, ShiftL }, "AB04"), 1);

    EXPECT_TRUE(manager.updateShortcut(OptionControlD, AppAction::toggleDrawer));
    EXPECT_EQ(manager.lastError(), std::nullopt);
    EXPECT_EQ(togglesAfter(toggles, { ControlL, AltL }, "AC03"), 1);
    // Once replaced by OptionControlD, the old chord no longer toggles.
    EXPECT_EQ(togglesAfter(toggles, { SuperL, ShiftL }, "AB04"), 0);
    // A separate client can now grab AB04 with super+shift, which shows the manager gave up its
    // earlier grab.
    EXPECT_TRUE(OtherClientGrab(QStringLiteral("AB04"), QStringLiteral("super+shift")).held());
}
