/*
 * Maps each SettingsTab to three strings through plain switches: the button title, the button's
 * symbol name and the lowercase identifier.
 */
#include "Features/Settings/SettingsTab.h"

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::drawer:
        return QStringLiteral("Drawer");
    case SettingsTab::clipboard:
        return QStringLiteral("Clipboard");
    case SettingsTab::plugins:
        return QStringLiteral("Plugins");
    }
    // This is reached only for a value outside the four enumerators, and then the result is an
    // empty string.
    return {};
}

QString symbolName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("power");
    case SettingsTab::drawer:
        return QStringLiteral("sidebar.leading");
    case SettingsTab::clipboard:
        return QStringLiteral("doc.on.clipboard");
    case SettingsTab::plugins:
        return QStringLiteral("puzzlepiece.extension");
    }
    return {};
}

// The switcher uses this identifier to build the buttons' object names, for example
// "SettingsTab_drawer".
QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::drawer:
        return QStringLiteral("drawer");
    case SettingsTab::clipboard:
        return QStringLiteral("clipboard");
    case SettingsTab::plugins:
        return QStringLiteral("plugins");
    }
    return {};
}
