#pragma once

#include <QString>

#include <optional>

// Where the program keeps its files. Every call recomputes the location and creates the folder
// (owner-only, 0700) when it is missing; a folder that cannot be created is not reported here,
// the file operation inside it fails later on its own terms. Paths are absolute and have no
// trailing slash.
namespace AppPaths {

// VELLISENT_DATA_DIR when set and not empty (a relative value is resolved against the working
// directory the first time it is seen, so the location does not move if the working directory
// changes later); otherwise $XDG_DATA_HOME/Vellisent, or ~/.local/share/Vellisent.
QString appSupportDirectory();

// appSupportDirectory() + "/payloads".
QString payloadsDirectory();

// appSupportDirectory() + "/Plugins".
QString pluginsDirectory();

// The per-user base folders of the XDG base-directory rules, for the whole program:
// $XDG_DATA_HOME and $XDG_CONFIG_HOME when they hold absolute paths (relative values are
// ignored), else ~/.local/share and ~/.config.
QString dataHome();
QString configHome();
// $XDG_CACHE_HOME by the same rule, else ~/.cache.
QString cacheHome();

// Creates `path` and any missing parents with mode 0700; existing folders keep their mode.
// True when the folder exists afterwards.
bool ensureDirectory(const QString& path);

// Renames `path` (a file, or whatever stands where a folder belongs) to
// "<path>.<label>-<UTC time>", adding "-<firstNumber>", "-<firstNumber + 1>", ... when that name
// is taken, and returns the new path; absent when the rename failed. Every store that finds its
// file unusable keeps it this way, so the user can still recover what it held.
std::optional<QString> moveAside(
    const QString& path, const QString& label = QStringLiteral("corrupt"), int firstNumber = 1);

} // namespace AppPaths
