/*
 * Checks the wording of the start-up notices built from hot key results. unreachableMessage turns
 * the list of refused shortcut registrations into one sentence. noTrayWarning names the key that
 * opens the drawer when there is no tray. Each case gives the refusals in the order they were
 * tried, with the exact text expected.
 */
#include "App/StartupNotices.h"

#include "Platform/GlobalHotkeys.h"

#include <gtest/gtest.h>

namespace {

// Modifier flags are OR'd into one mask, which is the form AppShortcut stores them in.
constexpr quint32 kSuperShift = AppShortcut::commandModifier | AppShortcut::shiftModifier;
constexpr quint32 kSuperAlt = AppShortcut::commandModifier | AppShortcut::optionModifier;

TEST(StartupNoticesTest, NamesEveryRefusedCombinationOnceInPlainWords)
{
    // The expected text names key codes 9 and 40 as V and K. Code 200 has no name and appears as
    // "Key 200".
    const AppShortcut superShiftV { 9, kSuperShift };
    const AppShortcut superAltK { 40, kSuperAlt };
    const AppShortcut unknownKey { 200, kSuperAlt };
    constexpr int taken = GlobalHotkeys::StatusAlreadyTaken;
    constexpr int unknown = GlobalHotkeys::StatusUnknownKey;
    const AppAction drawer = AppAction::toggleDrawer;
    struct Case
    {
        const char* name;
        std::vector<HotkeyManager::Refusal> refused;
        QString reasons;
    };
    // The first case repeats one refusal and expects it to be named once. Distinct refusals are
    // joined with ", and " in the order given, whatever their status.
    const Case cases[] = {
        { "the default, tried twice",
            { { drawer, superShiftV, taken }, { drawer, superShiftV, taken } },
            "Super+Shift+V is already used by another program" },
        { "a stored one, then the default",
            { { drawer, superAltK, taken }, { drawer, superShiftV, taken } },
            "Super+Alt+K is already used by another program, and Super+Shift+V is already used "
            "by another program" },
        { "a key this keyboard lacks",
            { { drawer, unknownKey, unknown }, { drawer, superShiftV, taken } },
            "Super+Alt+Key 200 cannot be grabbed on this keyboard, and Super+Shift+V is already "
            "used by another program" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartupNotices::unreachableMessage(c.refused),
            "Vellisent cannot be reached: " + c.reasons
                + ". Without a system tray it can be reached only through that hot key; free the "
                  "key combination and start Vellisent again.");
    }
    // Adding the Ctrl flag puts Ctrl between Super and Shift in the named combination.
    EXPECT_EQ(StartupNotices::noTrayWarning({ 9, kSuperShift | AppShortcut::controlModifier }),
        "No system tray is available; the drawer opens with Super+Ctrl+Shift+V.");
}

} // namespace
