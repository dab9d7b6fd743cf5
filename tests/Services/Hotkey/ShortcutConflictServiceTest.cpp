#include "Services/Hotkey/ShortcutConflictService.h"

#include <gtest/gtest.h>

namespace {

using Existing = std::map<AppAction, AppShortcut>;

struct Case
{
    const char* name;
    AppShortcut candidate;
    AppAction action;
    Existing existing;
    ShortcutConflictResult expected;
};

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
const AppShortcut CommandQ { 12, 0x100 };

} // namespace

TEST(ShortcutConflictService, AppliesTheFirstRuleThatMatches)
{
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
            blocked("⌥⇧R is already assigned to Screenshot OCR.") },
        { "held by the other action, the other way round", { 9, 0x300 }, AppAction::screenshotOCR,
            { { AppAction::toggleDrawer, { 9, 0x300 } } },
            blocked("⌘⇧V is already assigned to Toggle Drawer.") },
        { "a conflict beats a reserved warning", CommandQ, AppAction::toggleDrawer,
            { { AppAction::screenshotOCR, CommandQ } },
            blocked("⌘Q is already assigned to Screenshot OCR.") },
        { "its own entry never conflicts", CommandSpace, AppAction::toggleDrawer,
            { { AppAction::toggleDrawer, CommandSpace } },
            warned("Spotlight commonly uses ⌘Space.") },
        { "Command-Tab", { 48, 0x100 }, AppAction::toggleDrawer, {},
            warned("App switching commonly uses ⌘Tab.") },
        { "Command-Q", CommandQ, AppAction::toggleDrawer, {}, warned("Quit commonly uses ⌘Q.") },
        { "Command-W", { 13, 0x100 }, AppAction::toggleDrawer, {},
            warned("Close window commonly uses ⌘W.") },
        { "Command-H", { 4, 0x100 }, AppAction::toggleDrawer, {},
            warned("Hide app commonly uses ⌘H.") },
        { "Control-Command-Q", { 12, 0x1100 }, AppAction::toggleDrawer, {},
            warned("Lock screen commonly uses ⌃⌘Q.") },
        { "Control-Option-Command-Q is not reserved", { 12, 0x1900 }, AppAction::toggleDrawer, {},
            {} },
        { "Command-Shift-Q is not reserved", { 12, 0x300 }, AppAction::toggleDrawer, {}, {} },
        { "a free combination", { 40, 0x900 }, AppAction::toggleDrawer,
            { { AppAction::toggleDrawer, { 9, 0x300 } },
                { AppAction::screenshotOCR, OptionShiftR } },
            {} },
    };
    const ShortcutConflictService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShortcutConflictResult result = service.validate(c.candidate, c.action, c.existing);
        EXPECT_EQ(result.isBlocking, c.expected.isBlocking);
        EXPECT_EQ(result.warningMessage, c.expected.warningMessage);
        EXPECT_EQ(result.conflictMessage, c.expected.conflictMessage);
    }
}
