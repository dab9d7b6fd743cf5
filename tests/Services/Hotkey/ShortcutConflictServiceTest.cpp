/*
 * Table-driven checks of ShortcutConflictService::validate and of its reserved list. validate
 * takes a candidate shortcut, the action it is meant for and the current assignments. It returns a
 * result that blocks with a conflict message, warns, or does neither. The cases pin the
 * precedence: a shortcut with no non-modifier key blocks first, then one held by another action,
 * and a reserved desktop combination only warns. The second test pins the reserved table itself by
 * display string.
 */
#include "Services/Hotkey/ShortcutConflictService.h"

#include <gtest/gtest.h>

namespace {

using Existing = std::map<AppAction, AppShortcut>;

// Cases written with a bare {} as expected result require no block and neither message.
struct Case
{
    const char* name;
    AppShortcut candidate;
    AppAction action;
    Existing existing;
    ShortcutConflictResult expected;
};

// A block carries only conflictMessage and a warning only warningMessage, in the field order
// isBlocking, warningMessage, conflictMessage.
ShortcutConflictResult blocked(const char* message)
{
    return { true, std::nullopt, QString::fromUtf8(message) };
}

ShortcutConflictResult warned(const char* message)
{
    return { false, QString::fromUtf8(message), std::nullopt };
}

const AppShortcut OptionShiftR { 15, 0xA00 };
const AppShortcut CommandSpace { 49, 0x100 };
const AppShortcut SuperL { 37, 0x100 };

} // namespace

TEST(ShortcutConflictService, AppliesTheFirstRuleThatMatches)
{
    // The "beats" cases show which rule wins when two apply. The own-entry case shows that an
    // assignment for the same action is skipped, so the reserved warning comes through instead of
    // a block.
    const std::vector<Case> cases {
        { "no modifier", { 9, 0 }, AppAction::toggleDrawer, {},
            blocked("Shortcut must include a non-modifier key.") },
        { "no key", { 0xFFFFFFFF, 0x100 }, AppAction::toggleDrawer, {},
            blocked("Shortcut must include a non-modifier key.") },
        { "no modifier beats a conflict", { 9, 0 }, AppAction::toggleDrawer,
            { { AppAction::screenshotOCR, { 9, 0 } } },
            blocked("Shortcut must include a non-modifier key.") },
        { "held by the other action", OptionShiftR, AppAction::toggleDrawer,
            { { AppAction::screenshotOCR, OptionShiftR } },
            blocked("Alt+Shift+R is already assigned to Screenshot OCR.") },
        { "held by the other action, the other way round", { 9, 0x300 }, AppAction::screenshotOCR,
            { { AppAction::toggleDrawer, { 9, 0x300 } } },
            blocked("Super+Shift+V is already assigned to Toggle Drawer.") },
        { "a conflict beats a reserved warning", SuperL, AppAction::toggleDrawer,
            { { AppAction::screenshotOCR, SuperL } },
            blocked("Super+L is already assigned to Screenshot OCR.") },
        { "its own entry never conflicts", CommandSpace, AppAction::toggleDrawer,
            { { AppAction::toggleDrawer, CommandSpace } },
            warned("Switching input source commonly uses Super+Space.") },
        { "Super-Tab", { 48, 0x100 }, AppAction::toggleDrawer, {},
            warned("App switching commonly uses Super+Tab.") },
        { "Super-L", SuperL, AppAction::toggleDrawer, {},
            warned("Lock screen commonly uses Super+L.") },
        { "Super-D", { 2, 0x100 }, AppAction::toggleDrawer, {},
            warned("Show desktop commonly uses Super+D.") },
        { "Super-A", { 0, 0x100 }, AppAction::toggleDrawer, {},
            warned("Show applications commonly uses Super+A.") },
        { "Super-H", { 4, 0x100 }, AppAction::toggleDrawer, {},
            warned("Hide window commonly uses Super+H.") },
        { "Super-Shift-L is not reserved", { 37, 0x300 }, AppAction::toggleDrawer, {}, {} },
        { "Ctrl-Super-L is not reserved", { 37, 0x1100 }, AppAction::toggleDrawer, {}, {} },
        { "Super-Q of the original table is free", { 12, 0x100 }, AppAction::toggleDrawer, {}, {} },
        { "a free combination", { 40, 0x900 }, AppAction::toggleDrawer,
            { { AppAction::toggleDrawer, { 9, 0x300 } },
                { AppAction::screenshotOCR, OptionShiftR } },
            {} },
    };
    const ShortcutConflictService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field is compared separately, so a failure names the field that differs.
        const ShortcutConflictResult result = service.validate(c.candidate, c.action, c.existing);
        EXPECT_EQ(result.isBlocking, c.expected.isBlocking);
        EXPECT_EQ(result.warningMessage, c.expected.warningMessage);
        EXPECT_EQ(result.conflictMessage, c.expected.conflictMessage);
    }
}

TEST(ShortcutConflictService, ReservesExactlyTheDesktopsOwnSuperCombinations)
{
    const ShortcutConflictService service;
    std::map<QString, QString> table;
    // The table is keyed by display string, so the expectation reads as text rather than as key
    // codes and flags.
    for (const auto& [shortcut, text] : service.reservedShortcuts()) {
        table[shortcut.displayString()] = text;
    }
    const std::map<QString, QString> expected {
        { "Super+Space", "Switching input source commonly uses Super+Space." },
        { "Super+Tab", "App switching commonly uses Super+Tab." },
        { "Super+L", "Lock screen commonly uses Super+L." },
        { "Super+D", "Show desktop commonly uses Super+D." },
        { "Super+A", "Show applications commonly uses Super+A." },
        { "Super+H", "Hide window commonly uses Super+H." },
    };
    // Whole-map equality means no reserved combination can be added or dropped without this test
    // failing.
    EXPECT_EQ(table, expected);
}
