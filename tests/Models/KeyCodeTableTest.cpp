/*
 * Checks the key code table against itself, against AppShortcut's key names, and against real
 * keymaps compiled with xkbcommon. Each entry pairs a numeric key code with an xkb key name and a
 * glyph for display. The first test checks that codes and names are unique and that both lookups
 * return the entry stored in the table itself. The xkb tests compile the evdev rules for a layout
 * through a small RAII wrapper. They check that every name is a key in the keymap, that the
 * characters match the glyphs, and that a position keeps its glyph on a layout that puts a
 * different character there.
 */
#include "Models/KeyCodeTable.h"

#include "Models/AppShortcut.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <xkbcommon/xkbcommon.h>

namespace {

TEST(KeyCodeTableTest, CodesAndNamesAreUniqueAndLookUpsRoundTrip)
{
    std::set<quint32> codes;
    std::set<std::string> names;
    for (const KeyCodeEntry& entry : KeyCodeTable::entries()) {
        // set::insert sets second to false for a value it already holds, which flags the
        // duplicate.
        EXPECT_TRUE(codes.insert(entry.keyCode).second) << "duplicate code " << entry.keyCode;
        EXPECT_TRUE(names.insert(entry.xkbName).second) << "duplicate name " << entry.xkbName;

        // A lookup must return the address of the table's own entry, not an equal copy.
        EXPECT_EQ(KeyCodeTable::forKeyCode(entry.keyCode), &entry);
        EXPECT_EQ(KeyCodeTable::forXkbName(entry.xkbName), &entry);
        // The shortcut text and the table never disagree.
        EXPECT_EQ(AppShortcut::keyName(entry.keyCode), entry.glyph) << entry.xkbName;
        // Every key of the table has a name of its own; numbers are for codes no key has.
        EXPECT_FALSE(entry.glyph.isEmpty()) << entry.xkbName;
        EXPECT_FALSE(entry.glyph.startsWith(QStringLiteral("Key "))) << entry.xkbName;
    }
    // Codes that are not in the table, including the largest 32-bit value, give null, and so do
    // names that are not in it.
    EXPECT_EQ(KeyCodeTable::forKeyCode(0x7F), nullptr);
    EXPECT_EQ(KeyCodeTable::forKeyCode(0xFFFFFFFF), nullptr);
    EXPECT_EQ(KeyCodeTable::forXkbName("ab04"), nullptr); // names are case-sensitive
    EXPECT_EQ(KeyCodeTable::forXkbName(""), nullptr);
}

TEST(KeyCodeTableTest, CoversTheKeysAShortcutCanUse)
{
    // Each pair gives a key code and the xkb name the table must hold for it. The pairs cover
    // letters, digits, editing keys, arrow keys and function keys.
    const struct
    {
        quint32 keyCode;
        const char* xkbName;
    } expected[] = {
        { 0x00, "AC01" },
        { 0x09, "AB04" },
        { 0x0F, "AD04" },
        { 0x2E, "AB07" },
        { 0x12, "AE01" },
        { 0x1D, "AE10" },
        { 0x24, "RTRN" },
        { 0x30, "TAB" },
        { 0x31, "SPCE" },
        { 0x33, "BKSP" },
        { 0x35, "ESC" },
        { 0x75, "DELE" },
        { 0x73, "HOME" },
        { 0x77, "END" },
        { 0x74, "PGUP" },
        { 0x79, "PGDN" },
        { 0x7B, "LEFT" },
        { 0x7C, "RGHT" },
        { 0x7D, "DOWN" },
        { 0x7E, "UP" },
        { 0x7A, "FK01" },
        { 0x6F, "FK12" },
        { 0x5A, "FK20" },
    };
    for (const auto& key : expected) {
        const KeyCodeEntry* entry = KeyCodeTable::forKeyCode(key.keyCode);
        ASSERT_NE(entry, nullptr) << key.xkbName;
        EXPECT_STREQ(entry->xkbName, key.xkbName);
    }
}

// These deleters let unique_ptr release each xkbcommon object with its own unref call.
struct XkbContextDeleter
{
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapDeleter
{
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct XkbStateDeleter
{
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// Compiles the standard evdev keymap with the given layout, as an X server would.
class XkbLayout
{
public:
    // If compiling the keymap fails, m_keymap and m_state stay null and valid() returns false.
    // Members are destroyed in reverse order of declaration, so the state is freed before the
    // keymap and the keymap before the context.
    explicit XkbLayout(const char* layout)
        : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
    {
        // The fields are rules, model and layout, followed by an empty variant and empty options.
        const xkb_rule_names names { "evdev", "pc105", layout, "", "" };
        m_keymap.reset(
            xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (m_keymap) {
            m_state.reset(xkb_state_new(m_keymap.get()));
        }
    }

    bool valid() const { return m_state != nullptr; }

    // Returns XKB_KEYCODE_INVALID for a name the keymap does not have.
    xkb_keycode_t keycode(const char* name) const
    {
        return xkb_keymap_key_by_name(m_keymap.get(), name);
    }

    // The unshifted character the layout puts on the named key.
    std::string character(const char* name) const
    {
        // The zeroed buffer keeps the result terminated even if nothing is written. The state is
        // the one first created, so no modifiers are held and the character is unshifted.
        char buffer[16] = {};
        xkb_state_key_get_utf8(m_state.get(), keycode(name), buffer, sizeof buffer);
        return buffer;
    }

private:
    std::unique_ptr<xkb_context, XkbContextDeleter> m_context;
    std::unique_ptr<xkb_keymap, XkbKeymapDeleter> m_keymap;
    std::unique_ptr<xkb_state, XkbStateDeleter> m_state;
};

TEST(KeyCodeTableTest, EveryNameIsAKeyOfTheStandardKeymap)
{
    const XkbLayout us("us");
    ASSERT_TRUE(us.valid());
    for (const KeyCodeEntry& entry : KeyCodeTable::entries()) {
        EXPECT_NE(us.keycode(entry.xkbName), XKB_KEYCODE_INVALID) << entry.xkbName;
    }
}

TEST(KeyCodeTableTest, PositionsMatchTheUsLayoutCharacters)
{
    const XkbLayout us("us");
    ASSERT_TRUE(us.valid());
    // Letters: the shown name is the US character of that position.
    for (const KeyCodeEntry& entry : KeyCodeTable::entries()) {
        // Only one-letter glyphs are compared. The layout yields a lower-case letter, so it is
        // upper-cased before the comparison.
        if (entry.glyph.size() == 1 && entry.glyph.at(0).isLetter()) {
            EXPECT_EQ(QString::fromStdString(us.character(entry.xkbName)).toUpper(), entry.glyph)
                << entry.xkbName;
        }
    }
    // Digits and punctuation of the ANSI layout, by their virtual key codes.
    const std::pair<quint32, const char*> ansi[] = {
        { 0x12, "1" },
        { 0x13, "2" },
        { 0x14, "3" },
        { 0x15, "4" },
        { 0x17, "5" },
        { 0x16, "6" },
        { 0x1A, "7" },
        { 0x1C, "8" },
        { 0x19, "9" },
        { 0x1D, "0" },
        { 0x1B, "-" },
        { 0x18, "=" },
        { 0x21, "[" },
        { 0x1E, "]" },
        { 0x29, ";" },
        { 0x27, "'" },
        { 0x2A, "\\" },
        { 0x2B, "," },
        { 0x2F, "." },
        { 0x2C, "/" },
        { 0x32, "`" },
        { 0x31, " " },
    };
    // Digits and punctuation are compared exactly as the layout yields them, including a space
    // character for the space key.
    for (const auto& [code, character] : ansi) {
        const KeyCodeEntry* entry = KeyCodeTable::forKeyCode(code);
        ASSERT_NE(entry, nullptr) << code;
        EXPECT_EQ(us.character(entry->xkbName), character) << code;
    }
}

TEST(KeyCodeTableTest, APositionKeepsItsNameOnOtherLayouts)
{
    // On AZERTY the A position carries "q"; the shortcut still names the position, so the
    // grab lands on the same physical key whatever the layout.
    const XkbLayout fr("fr");
    ASSERT_TRUE(fr.valid());
    // In this table, key code 0x00 is the A position, as the expected list above also shows.
    const KeyCodeEntry* a = KeyCodeTable::forKeyCode(0x00);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(fr.character(a->xkbName), "q");
    EXPECT_EQ(AppShortcut::keyName(0x00), QStringLiteral("A"));
}

} // namespace
