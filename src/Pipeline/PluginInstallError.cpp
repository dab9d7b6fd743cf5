/*
 * Turns each reason a plugin package was refused into the sentence the user sees. Each case
 * returns its own text, and containsPluginsFolder leaves the switch to reach the closing return.
 */
#include "Pipeline/PluginInstallError.h"

QString description(PluginInstallError error)
{
    switch (error) {
    case PluginInstallError::unsupportedPackage:
        return QStringLiteral("Choose an unpacked .brevantaplugin folder.");
    case PluginInstallError::unsupportedSchema:
        return QStringLiteral("This plugin schema is not supported.");
    case PluginInstallError::invalidManifest:
        return QStringLiteral("plugin.json is missing required fields.");
    case PluginInstallError::reservedPluginID:
        return QStringLiteral("That plugin ID is reserved by a built-in plugin.");
    case PluginInstallError::unsupportedEntrypoint:
        return QStringLiteral("Only WASM external plugins are supported.");
    case PluginInstallError::missingEntrypoint:
        return QStringLiteral("The declared WASM entrypoint was not found.");
    // Breaking here instead of returning lets the text after the switch serve this case, and also
    // any value that no case matches.
    case PluginInstallError::containsPluginsFolder:
        break;
    }
    return QStringLiteral(
        "The chosen folder holds the Plugins folder itself; choose the plugin's own folder.");
}
