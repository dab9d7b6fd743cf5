/*
 * Checks AppShortcut and AppAction as plain values. For shortcuts, it covers how a key code and
 * modifier mask become the shown name, and how the pair compares, hashes and round-trips through
 * JSON; for actions, how each maps to its raw string, id, title and default. The display tables
 * pin the modifier bits down by their output: 0x100 shows Super, 0x200 Shift, 0x800 Alt and 0x1000
 * Ctrl, always in the order Super, Ctrl, Alt, Shift before the key.
 */
#include "Models/AppShortcut.h"

#include "Models/AppAction.h"

#include <QHash>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// One row of a display table: a key code, a modifier mask and the text displayString must return.
struct DisplayCase
{
    quint32 keyCode;
    quint32 modifierFlags;
    const char* shown;
};

TEST(AppShortcutTest, DisplayStringNamesTheLinuxModifiersInFixedOrderBeforeTheKey)
{
    // Only the four modifier bits add names; 0x1 and 0x400 add nothing, so 0x1F00 shows all four.
    // Codes with no name fall back to "Key " and the decimal code, so 127 and the largest 32-bit
    // value both print in full, unsigned.
    const DisplayCase cases[] = {
        { 9, 0x300, "Super+Shift+V" },
        { 15, 0xA00, "Alt+Shift+R" },
        { 12, 0x1100, "Super+Ctrl+Q" },
        { 2, 0x1800, "Ctrl+Alt+D" },
        { 40, 0x900, "Super+Alt+K" },
        { 49, 0x1F00, "Super+Ctrl+Alt+Shift+Space" },
        { 9, 0, "V" },
        { 0, 0x1, "A" }, // only a bit outside the four modifiers
        { 0, 0x400 | 0x1, "A" },
        { 0, 0x1000, "Ctrl+A" },
        { 8, 0x1200, "Ctrl+Shift+C" },
        { 53, 0x200, "Shift+Esc" },
        { 123, 0x100, "Super+←" },
        { 124, 0, "→" },
        { 125, 0, "↓" },
        { 126, 0, "↑" },
        { 127, 0, "Key 127" }, // past the arrows, no key at all
        { 0xFFFFFFFF, 0, "Key 4294967295" },
    };
    // The failure message names the code and mask, since the rows carry no labels of their own.
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(
            AppShortcut({ c.keyCode, c.modifierFlags }).displayString(), QString::fromUtf8(c.shown))
            << "key " << c.keyCode << " mask " << c.modifierFlags;
    }
}

TEST(AppShortcutTest, EveryKeyWithANameOnALinuxKeyboardShowsIt)
{
    // Key codes here follow no keyboard order: the F keys, for one, run 122, 120, 99, 118, so each
    // is listed on its own and none can be inferred from a neighbour.
    const DisplayCase cases[] = {
        { 48, 0x100, "Super+Tab" },
        { 36, 0x100, "Super+Return" },
        { 51, 0x1000, "Ctrl+Backspace" },
        { 117, 0x1800, "Ctrl+Alt+Delete" },
        { 115, 0, "Home" },
        { 119, 0, "End" },
        { 116, 0x200, "Shift+Page Up" },
        { 121, 0x200, "Shift+Page Down" },
        { 114, 0, "Insert" },
        { 122, 0, "F1" },
        { 120, 0, "F2" },
        { 99, 0, "F3" },
        { 118, 0, "F4" },
        { 96, 0, "F5" },
        { 97, 0, "F6" },
        { 98, 0, "F7" },
        { 100, 0, "F8" },
        { 101, 0, "F9" },
        { 109, 0, "F10" },
        { 103, 0, "F11" },
        { 111, 0x100, "Super+F12" },
        { 18, 0, "1" },
        { 29, 0x1000, "Ctrl+0" },
        { 27, 0x1000, "Ctrl+-" },
        { 24, 0x1000, "Ctrl+=" },
        { 33, 0, "[" },
        { 30, 0, "]" },
        { 41, 0, ";" },
        { 39, 0, "'" },
        { 42, 0, "\\" },
        { 43, 0, "," },
        { 47, 0, "." },
        { 44, 0x100, "Super+/" },
        { 50, 0, "`" },
        { 10, 0, "<" }, // the extra key of ISO keyboards, between Shift and Z
        { 76, 0, "Keypad Enter" },
        { 83, 0, "Keypad 1" },
    };
    for (const DisplayCase& c : cases) {
        EXPECT_EQ(
            AppShortcut({ c.keyCode, c.modifierFlags }).displayString(), QString::fromUtf8(c.shown))
            << "key " << c.keyCode << " mask " << c.modifierFlags;
    }
}

TEST(AppShortcutTest, EveryLetterHasItsUpperCaseName)
{
    // The whole named part of the table, checked position by position.
    const std::pair<quint32, const char*> letters[] = {
        { 0, "A" },
        { 1, "S" },
        { 2, "D" },
        { 3, "F" },
        { 4, "H" },
        { 5, "G" },
        { 6, "Z" },
        { 7, "X" },
        { 8, "C" },
        { 9, "V" },
        { 11, "B" },
        { 12, "Q" },
        { 13, "W" },
        { 14, "E" },
        { 15, "R" },
        { 16, "Y" },
        { 17, "T" },
        { 31, "O" },
        { 32, "U" },
        { 34, "I" },
        { 35, "P" },
        { 37, "L" },
        { 38, "J" },
        { 40, "K" },
        { 45, "N" },
        { 46, "M" },
    };
    // Codes 10 and 18 to 30 are skipped here; the previous test shows 10 as "<" and several of the
    // others as digits and punctuation.
    for (const auto& [code, name] : letters) {
        EXPECT_EQ(AppShortcut::keyName(code), QString::fromLatin1(name)) << code;
    }
}

TEST(AppShortcutTest, EqualityAndHashingCoverBothFields)
{
    const AppShortcut a { 9, 0x300 };
    EXPECT_EQ(a, (AppShortcut { 9, 0x300 }));
    EXPECT_NE(a, (AppShortcut { 9, 0x100 }));
    EXPECT_NE(a, (AppShortcut { 8, 0x300 }));
    // A stray bit outside the modifiers still makes a different shortcut.
    EXPECT_NE(a, (AppShortcut { 9, 0x700 }));

    // As a hash key, a shortcut is found only under the same code and mask: 49 with 0x200 misses
    // the entry stored with 0x100.
    QHash<AppShortcut, QString> warnings;
    warnings.insert({ 49, 0x100 }, QStringLiteral("space"));
    warnings.insert({ 48, 0x100 }, QStringLiteral("tab"));
    EXPECT_EQ(warnings.value({ 49, 0x100 }), QStringLiteral("space"));
    EXPECT_FALSE(warnings.contains({ 49, 0x200 }));
}

TEST(AppShortcutTest, JsonFormRoundTripsAndRejectsBadFields)
{
    // The largest 32-bit code checks that toJson writes it as a positive JSON number.
    const AppShortcut shortcut { 0xFFFFFFFF, 0x1F00 };
    const QJsonObject object = shortcut.toJson();
    EXPECT_EQ(object.value("keyCode").toInteger(), 4294967295LL);
    EXPECT_EQ(object.value("modifierFlags").toInteger(), 0x1F00);
    EXPECT_EQ(AppShortcut::fromJson(object), shortcut);

    // fromJson needs both fields present as whole numbers within the unsigned 32-bit range; a
    // missing key, a string, a boolean, a fraction, -1 and 2^32 all give no value.
    const char* rejected[] = {
        R"({"keyCode": 9})",
        R"({"modifierFlags": 768})",
        R"({"keyCode": "9", "modifierFlags": 768})",
        R"({"keyCode": 9, "modifierFlags": true})",
        R"({"keyCode": 9.5, "modifierFlags": 768})",
        R"({"keyCode": -1, "modifierFlags": 768})",
        R"({"keyCode": 4294967296, "modifierFlags": 768})",
    };
    for (const char* json : rejected) {
        const QJsonObject bad = QJsonDocument::fromJson(json).object();
        EXPECT_FALSE(AppShortcut::fromJson(bad).has_value()) << json;
    }
    // Key order and unknown extra keys do not stop decoding.
    EXPECT_EQ(
        AppShortcut::fromJson(
            QJsonDocument::fromJson(R"({"modifierFlags": 768, "keyCode": 9, "x": 1})").object()),
        (AppShortcut { 9, 768 }));
}

TEST(AppActionTest, CasesCarryTheirRawValueIdTitleAndDefault)
{
    // Exactly two actions, with toggleDrawer first; their hot-key ids are 1 and 2.
    ASSERT_EQ(allAppActions.size(), 2u);
    EXPECT_EQ(allAppActions[0], AppAction::toggleDrawer);

    EXPECT_EQ(rawValue(AppAction::toggleDrawer), QStringLiteral("toggleDrawer"));
    EXPECT_EQ(hotKeyId(AppAction::toggleDrawer), 1u);
    EXPECT_EQ(displayTitle(AppAction::toggleDrawer), QStringLiteral("Toggle Drawer"));
    // The default is code 9 with 0x300, the same Super+Shift+V the recorder tests start from.
    EXPECT_EQ(defaultShortcut(AppAction::toggleDrawer), (AppShortcut { 9, 0x300 }));
    EXPECT_EQ(
        defaultShortcut(AppAction::toggleDrawer).displayString(), QStringLiteral("Super+Shift+V"));

    EXPECT_EQ(rawValue(AppAction::screenshotOCR), QStringLiteral("screenshotOCR"));
    EXPECT_EQ(hotKeyId(AppAction::screenshotOCR), 2u);
    EXPECT_EQ(displayTitle(AppAction::screenshotOCR), QStringLiteral("Screenshot OCR"));
    EXPECT_EQ(defaultShortcut(AppAction::screenshotOCR), (AppShortcut { 15, 0xA00 }));
}

TEST(AppActionTest, OnlyTheExactRawValuesDecode)
{
    EXPECT_EQ(appActionFromRawValue("toggleDrawer"), AppAction::toggleDrawer);
    EXPECT_EQ(appActionFromRawValue("screenshotOCR"), AppAction::screenshotOCR);
    // Decoding is exact: a different case, a space, a leading space or an empty string all give no
    // action.
    for (const char* raw :
        { "ToggleDrawer", "Toggle Drawer", "screenshotocr", "", " toggleDrawer" }) {
        EXPECT_FALSE(appActionFromRawValue(QString::fromUtf8(raw)).has_value()) << raw;
    }
}

} // namespace
