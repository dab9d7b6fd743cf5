/*
 * Builds the text that start-up shows when there is no system tray. It names either the hot key
 * that opens the drawer or, when the hot key cannot be grabbed, every refused combination with its
 * reason.
 */
#include "App/StartupNotices.h"

#include "Platform/GlobalHotkeys.h"

#include <QList>
#include <QStringList>

namespace StartupNotices {

QString noTrayWarning(const AppShortcut& hotKey)
{
    return QStringLiteral("No system tray is available; the drawer opens with %1.")
        .arg(hotKey.displayString());
}

QString unreachableMessage(const std::vector<HotkeyManager::Refusal>& refused)
{
    QStringList reasons;
    QList<AppShortcut> named;
    // Refusals are kept in their given order. For example, two refusals of the same combination
    // give one reason, and two different combinations are joined as "A is …, and B is …".
    for (const HotkeyManager::Refusal& refusal : refused) {
        // A stored shortcut equal to the default is tried twice; it is named once.
        if (named.contains(refusal.shortcut)) {
            continue;
        }
        named << refusal.shortcut;
        const QString keys = refusal.shortcut.displayString();
        // Only StatusAlreadyTaken is reported as taken by another program. Every other status is
        // worded as impossible to grab.
        reasons << (refusal.status == GlobalHotkeys::StatusAlreadyTaken
                ? keys + QStringLiteral(" is already used by another program")
                : keys + QStringLiteral(" cannot be grabbed on this keyboard"));
    }
    return QStringLiteral("Vellisent cannot be reached: %1. Without a system tray it can be "
                          "reached only through that hot key; free the key combination and "
                          "start Vellisent again.")
        .arg(reasons.join(QStringLiteral(", and ")));
}

} // namespace StartupNotices
