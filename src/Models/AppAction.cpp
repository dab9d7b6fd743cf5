/*
 * Maps each AppAction to its stored name, hot key id, title and default shortcut. Every switch
 * returns the screenshotOCR value after the switch, so that final return also covers any value
 * outside the listed cases.
 */
#include "Models/AppAction.h"

QString rawValue(AppAction action)
{
    switch (action) {
    case AppAction::toggleDrawer:
        return QStringLiteral("toggleDrawer");
    case AppAction::screenshotOCR:
        break;
    }
    return QStringLiteral("screenshotOCR");
}

std::optional<AppAction> appActionFromRawValue(const QString& raw)
{
    // A linear search over both actions. A name that differs even in letter case yields nullopt.
    for (const AppAction action : allAppActions) {
        if (rawValue(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

quint32 hotKeyId(AppAction action)
{
    // Any action other than toggleDrawer gets 2.
    return action == AppAction::toggleDrawer ? 1 : 2;
}

QString displayTitle(AppAction action)
{
    switch (action) {
    case AppAction::toggleDrawer:
        return QStringLiteral("Toggle Drawer");
    case AppAction::screenshotOCR:
        break;
    }
    return QStringLiteral("Screenshot OCR");
}

AppShortcut defaultShortcut(AppAction action)
{
    switch (action) {
    case AppAction::toggleDrawer:
        // The mask is 0x100 | 0x200 = 0x300 on key code 9.
        return AppShortcut { 9, AppShortcut::commandModifier | AppShortcut::shiftModifier };
    case AppAction::screenshotOCR:
        break;
    }
    // The mask is 0x800 | 0x200 = 0xA00 on key code 15.
    return AppShortcut { 15, AppShortcut::optionModifier | AppShortcut::shiftModifier };
}
