#pragma once

#include <QString>

// Why a plugin package was refused, each with the sentence the settings window shows after
// "Plugin install failed: ".
enum class PluginInstallError {
    unsupportedPackage,
    unsupportedSchema,
    invalidManifest,
    reservedPluginID,
    unsupportedEntrypoint,
    missingEntrypoint,
    // The chosen folder holds the Plugins folder itself (for example the data folder): copying
    // it would copy the installed plugins into themselves.
    containsPluginsFolder,
};

QString description(PluginInstallError error);
