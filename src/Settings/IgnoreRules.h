#pragma once

#include <QSet>
#include <QString>

#include <optional>

// What the settings say not to keep, read from the text the user typed. Recomputed on every
// call, so a rule takes effect as it is typed. No instances.
class IgnoreRules
{
public:
    IgnoreRules() = delete;

    // Whether clips copied in this application are skipped: one rule per non-blank line of
    // appListText, matched case-insensitively anywhere in the name or the identifier.
    static bool appIgnored(const QString& appListText, const std::optional<QString>& appName,
        const std::optional<QString>& bundleIdentifier);
    // Lower-case extensions without their leading or trailing dots.
    static QSet<QString> fileExtensions(const QString& extensionsText);
};
