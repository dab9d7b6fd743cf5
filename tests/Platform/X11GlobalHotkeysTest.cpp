#include "Platform/X11GlobalHotkeys.h"

#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"
#include "Support/OtherClientGrab.h"
#include "Support/RunUntil.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xtest.h>

namespace {

constexpr quint32 KeyV = 9;
constexpr quint32 KeyR = 15;
constexpr quint32 Command = 0x100;
constexpr quint32 Shift = 0x200;
constexpr quint32 Option = 0x800;
constexpr quint32 Control = 0x1000;

constexpr xcb_keysym_t SuperL = 0xffeb;
constexpr xcb_keysym_t ShiftL = 0xffe1;
constexpr xcb_keysym_t AltL = 0xffe9;
constexpr xcb_keysym_t ControlL = 0xffe3;
constexpr xcb_keysym_t CapsLock = 0xffe5;
constexpr xcb_keysym_t NumLock = 0xff7f;

// Key presses as the keyboard would make them, through XTest.
class TestKeyboard
{
public:
    TestKeyboard()
        : m_connection(X11Display::qtConnection())
        , m_keyboard(m_connection)
    { }

    void press(xcb_keycode_t key) { fake(XCB_KEY_PRESS, key); }
    void release(xcb_keycode_t key) { fake(XCB_KEY_RELEASE, key); }
    xcb_keycode_t key(xcb_keysym_t keysym) const
    {
        return m_keyboard.keycodeForKeysym(keysym).value_or(0);
    }
    xcb_keycode_t keyNamed(const char* name) const
    {
        return m_keyboard.keycodeForXkbName(name).value_or(0);
    }

    void tap(xcb_keycode_t key)
    {
        press(key);
        release(key);
    }

    // Holds the modifiers, taps the key (named by XKB), lets go of the modifiers.
    void chord(std::initializer_list<xcb_keysym_t> modifiers, const char* keyName,
        int holdMilliseconds = 0)
    {
        for (xcb_keysym_t modifier : modifiers)
            press(key(modifier));
        press(keyNamed(keyName));
        // The server holds the key down that long before it takes the release (and this
        // connection's later requests), as a finger would.
        fake(XCB_KEY_RELEASE, keyNamed(keyName), uint32_t(holdMilliseconds));
        for (xcb_keysym_t modifier : modifiers)
            release(key(modifier));
        xcb_flush(m_connection);
    }

private:
    void fake(uint8_t type, xcb_keycode_t key, uint32_t delayMs = 0)
    {
        xcb_test_fake_input(m_connection, type, key, delayMs, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    X11Keyboard m_keyboard;
};

// A combination of its own registered beside the ones under test. Pressed after the input, its
// press is reported after every press that input caused, so counting up to it needs no guess at
// how late a first press or a repeat could come.
constexpr quint32 kMarkerId = 99;
constexpr quint32 KeyM = 46;

bool registerMarker(X11GlobalHotkeys& hotkeys)
{
    return hotkeys.registerHotkey(kMarkerId, KeyM, Control | Option).ok();
}

QList<quint32> pressedIds(const QSignalSpy& spy)
{
    QList<quint32> ids;
    for (const QList<QVariant>& press : spy)
        ids << press.at(0).toUInt();
    return ids;
}

// The presses reported before the marker's, which this presses; -1 when the marker's never
// came. The spy is emptied.
int pressesBeforeMarker(QSignalSpy& spy)
{
    TestKeyboard().chord({ ControlL, AltL }, "AB07");
    const bool marked = runUntil([&] { return pressedIds(spy).contains(kMarkerId); }, 30000);
    const int count = int(pressedIds(spy).indexOf(kMarkerId));
    spy.clear();
    return marked ? count : -1;
}

} // namespace

TEST(X11GlobalHotkeys, ReportsThePressOfARegisteredCombinationWhateverTheLockKeys)
{
    X11GlobalHotkeys hotkeys;
    QSignalSpy presses(&hotkeys, &GlobalHotkeys::pressed);
    QThread* pressThread = nullptr;
    QObject::connect(
        &hotkeys, &GlobalHotkeys::pressed, [&] { pressThread = QThread::currentThread(); });
    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift).ok());
    ASSERT_TRUE(registerMarker(hotkeys));
    ASSERT_TRUE(hotkeys.registerHotkey(2, KeyR, Option | Shift).ok());
    TestKeyboard keyboard;

    struct LockState
    {
        const char* name;
        std::vector<xcb_keysym_t> toggles;
    };
    const std::vector<LockState> states { { "no lock", {} }, { "Caps Lock", { CapsLock } },
        { "Caps Lock and Num Lock", { NumLock } }, { "Num Lock", { CapsLock } },
        { "no lock again", { NumLock } } };
    for (const LockState& state : states) {
        SCOPED_TRACE(state.name);
        for (xcb_keysym_t toggle : state.toggles)
            keyboard.tap(keyboard.key(toggle));
        // Each once, in order: the second combination's press follows any repeat of the first.
        keyboard.chord({ SuperL, ShiftL }, "AB04");
        keyboard.chord({ AltL, ShiftL }, "AD04");
        ASSERT_TRUE(runUntil([&] { return pressedIds(presses).contains(2u); }, 30000));
        EXPECT_EQ(pressedIds(presses), (QList<quint32> { 1u, 2u }));
        presses.clear();
    }
    EXPECT_EQ(pressThread, QThread::currentThread());

    // Other modifiers on the same key are someone else's keys.
    keyboard.chord({ SuperL }, "AB04");
    keyboard.chord({ ShiftL }, "AB04");
    keyboard.chord({ ControlL, SuperL, ShiftL }, "AB04");
    EXPECT_EQ(pressesBeforeMarker(presses), 0);
}

TEST(X11GlobalHotkeys, HoldingTheCombinationIsOnePress)
{
    X11GlobalHotkeys hotkeys;
    QSignalSpy presses(&hotkeys, &GlobalHotkeys::pressed);
    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift).ok());
    ASSERT_TRUE(registerMarker(hotkeys));
    TestKeyboard keyboard;

    keyboard.chord({ SuperL, ShiftL }, "AB04", 1500);
    EXPECT_EQ(pressesBeforeMarker(presses), 1);
    keyboard.chord({ SuperL, ShiftL }, "AB04");
    EXPECT_EQ(pressesBeforeMarker(presses), 1);
}

TEST(X11GlobalHotkeys, ACombinationAnotherClientHoldsIsRefusedAndLeavesNothingGrabbed)
{
    X11GlobalHotkeys hotkeys;
    // Only the Caps Lock variant is taken, so the plain one is granted first and must be given
    // back when the Caps Lock one is refused.
    OtherClientGrab other(QStringLiteral("AB04"), QStringLiteral("super+shift+lock"));
    ASSERT_TRUE(other.held()) << other.answer().constData();

    const Result<void, int> result = hotkeys.registerHotkey(1, KeyV, Command | Shift);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), 10); // BadAccess

    OtherClientGrab third(QStringLiteral("AB04"), QStringLiteral("super+shift"));
    EXPECT_TRUE(third.held()) << third.answer().constData();
}

TEST(X11GlobalHotkeys, UnregisteringAndReplacingReleaseTheGrab)
{
    X11GlobalHotkeys hotkeys;
    QSignalSpy presses(&hotkeys, &GlobalHotkeys::pressed);
    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift).ok());
    ASSERT_TRUE(registerMarker(hotkeys));
    EXPECT_EQ(OtherClientGrab(QStringLiteral("AB04"), QStringLiteral("super+shift")).answer(),
        "failed 10");

    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyR, Control | Option).ok());
    EXPECT_TRUE(OtherClientGrab(QStringLiteral("AB04"), QStringLiteral("super+shift")).held());
    EXPECT_EQ(OtherClientGrab(QStringLiteral("AD04"), QStringLiteral("control+alt")).answer(),
        "failed 10");

    hotkeys.unregisterHotkey(1);
    hotkeys.unregisterHotkey(1);
    EXPECT_TRUE(OtherClientGrab(QStringLiteral("AD04"), QStringLiteral("control+alt")).held());
    TestKeyboard().chord({ ControlL, AltL }, "AD04");
    EXPECT_EQ(pressesBeforeMarker(presses), 0);
}

TEST(X11GlobalHotkeys, RefusesKeysItCannotPlaceAndTheSameGrabForTwoIds)
{
    X11GlobalHotkeys hotkeys;
    EXPECT_EQ(
        hotkeys.registerHotkey(1, 0xFFFFFFFF, Command).error(), GlobalHotkeys::StatusUnknownKey);
    EXPECT_EQ(hotkeys.registerHotkey(1, 0xFFFF, Command).error(), GlobalHotkeys::StatusUnknownKey);

    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift).ok());
    // 0x400 has no key of its own, so this is the same grab.
    EXPECT_EQ(hotkeys.registerHotkey(2, KeyV, Command | Shift | 0x400).error(),
        GlobalHotkeys::StatusAlreadyTaken);
    EXPECT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift | 0x400).ok());
}

TEST(X11GlobalHotkeys, NeverGrabsABareKey)
{
    X11GlobalHotkeys hotkeys;
    for (const quint32 mask : { 0u, 0x100000u, 0x400u }) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(hotkeys.registerHotkey(1, KeyV, mask).error(), GlobalHotkeys::StatusUnknownKey);
        OtherClientGrab other(QStringLiteral("AB04"), QStringLiteral("0"));
        EXPECT_TRUE(other.held()) << "the plain key stays free for every other program";
    }
}

// Shortcuts name physical keys: on Dvorak the V position types k, and a lookup by keysym would
// have grabbed the key that types v instead.
TEST(X11GlobalHotkeys, FollowsThePhysicalKeyWhateverTheLayout)
{
    X11GlobalHotkeys hotkeys;
    QSignalSpy presses(&hotkeys, &GlobalHotkeys::pressed);
    ASSERT_TRUE(hotkeys.registerHotkey(1, KeyV, Command | Shift).ok());

    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"),
        { QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
            QStringLiteral("dvorak") });
    ASSERT_TRUE(setxkbmap.waitForFinished(30000));
    ASSERT_EQ(setxkbmap.exitCode(), 0);
    // Reported, the marker's press shows that the notice of the new layout has been dealt with.
    ASSERT_TRUE(registerMarker(hotkeys));
    ASSERT_EQ(pressesBeforeMarker(presses), 0);

    TestKeyboard keyboard;
    const xcb_keycode_t typesV = keyboard.key(0x76);
    ASSERT_NE(typesV, keyboard.keyNamed("AB04"));
    keyboard.chord({ SuperL, ShiftL }, "AB04");
    EXPECT_EQ(pressesBeforeMarker(presses), 1);
    for (xcb_keysym_t modifier : { SuperL, ShiftL })
        keyboard.press(keyboard.key(modifier));
    keyboard.tap(typesV);
    for (xcb_keysym_t modifier : { SuperL, ShiftL })
        keyboard.release(keyboard.key(modifier));
    EXPECT_EQ(pressesBeforeMarker(presses), 0);

    setxkbmap.start(
        QStringLiteral("setxkbmap"), { QStringLiteral("-layout"), QStringLiteral("us") });
    EXPECT_TRUE(setxkbmap.waitForFinished(10000));
}
