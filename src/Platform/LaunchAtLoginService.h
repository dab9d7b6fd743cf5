#pragma once

#include "Utils/Result.h"

#include <QString>

// Why the login registration could not be changed; the text is shown after
// "Could not update launch at login: ".
struct LaunchAtLoginError
{
    QString description;

    QString message() const { return description; }
    bool operator==(const LaunchAtLoginError&) const = default;
};

// Registers or unregisters the program with the desktop's session start-up, through an XDG
// autostart entry ($XDG_CONFIG_HOME/autostart/vellisent.desktop). No state of its own: the entry
// on disk is the registration, the settings only mirror the last successful change.
class LaunchAtLoginService
{
public:
    // Registers the running program when it is an installed executable (in a "bin" folder, as
    // the install puts it); otherwise, as for a copy started from a build folder, reports that
    // the choice is only saved and touches nothing.
    static Result<QString, LaunchAtLoginError> apply(bool enabled);

    // The same for a given executable, so the entry can be exercised without installing.
    static Result<QString, LaunchAtLoginError> apply(bool enabled, const QString& executablePath);

    // Whether the running program is the installed one, the only copy that gets registered.
    static bool runsInstalledProgram();

    // Where the autostart entry lives for the current user.
    static QString autostartEntryPath();

    // The Exec value that starts the given program: one argument, quoted and escaped as the
    // Desktop Entry format requires, so spaces, quotes, '$', '%' and backslashes survive.
    static QString execValue(const QString& executablePath);
};
