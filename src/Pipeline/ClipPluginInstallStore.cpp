/*
 * Keeps the list of installed external plugin packages and installs new ones. install checks the
 * package path, reads and validates its plugin.json, and then replaceWithCopy copies the package
 * into a hidden staging folder. The copy's manifest is checked against the original, and the copy
 * is moved into place with the previous copy kept aside until the move succeeds. refresh rebuilds
 * the sorted list on construction and after each install and emits the change signal. manifest
 * looks up built-in ids before installed ones.
 */
#include "Pipeline/ClipPluginInstallStore.h"

#include "Pipeline/BuiltInClipPlugin.h"
#include "Pipeline/PluginPackageChooser.h"
#include "Pipeline/PluginPackageFiles.h"
#include "Utils/AppPaths.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kManifestFileName = QStringLiteral("plugin.json");
const QString kPackageExtension = QStringLiteral(".brevantaplugin");

bool hasControlCharacter(const QString& text)
{
    // QChar::Other_Control covers C0 and C1 controls, NUL included.
    return std::any_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The id names the installed folder, so it must be one visible file-name component: a NUL
// would cut the name short (an id of "..\0x" would name the data folder), a leading dot would
// hide the plugin from the listing.
bool isUsableFolderName(const QString& id)
{
    // Empty or blank ids are refused separately in validate; this only rules out separators, a
    // leading dot and control characters.
    return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\'))
        && !id.startsWith(QLatin1Char('.')) && !hasControlCharacter(id);
}

// A module path relative to its package that cannot climb out of it by its spelling; where it
// leads once links are resolved is checked on the files.
bool isContainedModulePath(const QString& path)
{
    // A leading slash would make the path absolute; an empty path names no module.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || hasControlCharacter(path)) {
        return false;
    }
    const QStringList components = path.split(QLatin1Char('/'));
    // Whole components are compared, so "a/../x" is refused while a name such as "a..b/x" is
    // allowed.
    return !components.contains(QStringLiteral(".."));
}

bool moduleIsInside(const ClipPluginManifest& manifest, const QString& folder)
{
    // Only a WebAssembly entrypoint has a module path; without one the module counts as outside.
    const std::optional<QString> path = manifest.entrypoint.wasmPath();
    return path && isContainedModulePath(*path)
        && PluginPackageFiles::resolvesInside(folder, *path);
}

std::optional<struct stat> linkStatus(const QString& path)
{
    struct stat status
    {
    };
    // lstat does not follow a final link, so callers see the link itself; S_ISDIR is false for a
    // link even when it points at a folder.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

QString renameFailure(const QString& what)
{
    // errno is read when the message is built, so this must be called right after the failing
    // call, before anything else can change errno.
    return QStringLiteral("Could not %1: %2.")
        .arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool renamePath(const QString& from, const QString& to)
{
    // True only on success; on failure errno is left for renameFailure.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

ClipPluginInstallStore::ClipPluginInstallStore(QString pluginsDirectory, QObject* parent)
    : QObject(parent)
    , m_pluginsDirectory(QDir::cleanPath(QFileInfo(pluginsDirectory).absoluteFilePath()))
{
    // The folder is created before the first refresh, so a fresh data folder lists nothing instead
    // of failing.
    AppPaths::ensureDirectory(m_pluginsDirectory);
    refresh();
}

void ClipPluginInstallStore::refresh()
{
    QList<ClipPluginManifest> manifests;
    const QDir folder(m_pluginsDirectory);
    if (folder.exists()) {
        // Sorted by file name first so that equal display names list in a fixed order.
        QStringList names = folder.entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            // Hidden names include the staging and replaced folders that replaceWithCopy leaves
            // behind while it works.
            if (name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            const QString entry = m_pluginsDirectory + QLatin1Char('/') + name;
            const std::optional<struct stat> status = linkStatus(entry);
            if (!status || !S_ISDIR(status->st_mode)) {
                continue;
            }
            const Result<ClipPluginManifest> manifest = readManifest(entry);
            // A folder counts only if its manifest reads and its module lies inside that folder;
            // the stricter validate checks are not repeated here.
            if (manifest && moduleIsInside(manifest.value(), entry)) {
                manifests.append(manifest.value());
            }
        }
    }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A case-insensitive collator with a stable sort: names that compare equal keep the file-name
    // order set above.
    std::stable_sort(manifests.begin(), manifests.end(),
        [&collator](const ClipPluginManifest& a, const ClipPluginManifest& b) {
            return collator.compare(a.name, b.name) < 0;
        });

    m_installedExternalManifests = std::move(manifests);
    // Emitted on every refresh, even when the list is unchanged.
    Q_EMIT installedExternalManifestsChanged(m_installedExternalManifests);
}

void ClipPluginInstallStore::chooseAndInstallPluginPackage(QWidget* parent)
{
    PluginPackageChooser chooser(parent);
    // A rejected dialog or an empty path leaves the status message as it was.
    if (chooser.exec() != QDialog::Accepted || chooser.chosenPath().isEmpty()) {
        return;
    }
    installPluginPackage(chooser.chosenPath());
}

void ClipPluginInstallStore::installPluginPackage(const QString& packagePath)
{
    const Result<QString> installed = install(packagePath);
    if (!installed) {
        // Every failure, from path checks to the final rename, ends up as this prefixed message.
        setStatusMessage(QStringLiteral("Plugin install failed: ") + installed.error());
        return;
    }
    setStatusMessage(QStringLiteral("Installed ") + installed.value()
        + QStringLiteral(". External execution is not enabled yet."));
}

Result<QString> ClipPluginInstallStore::install(const QString& packagePath)
{
    using R = Result<QString>;
    const QFileInfo info(packagePath);
    // Only an existing directory is accepted; a plain file is refused as unsupportedPackage.
    if (packagePath.isEmpty() || !info.exists() || !info.isDir()) {
        return R::failure(description(PluginInstallError::unsupportedPackage));
    }
    // Both paths are made canonical so that the containment checks compare real locations, not
    // link spellings.
    const QString package = PluginPackageFiles::canonicalPath(packagePath);
    AppPaths::ensureDirectory(m_pluginsDirectory);
    const QString plugins = PluginPackageFiles::canonicalPath(m_pluginsDirectory);
    // Refuses a package that is the plugins folder or contains it, such as the data folder itself:
    // the copy would be written into the tree being copied.
    if (PluginPackageFiles::isSameOrInside(plugins, package)) {
        return R::failure(description(PluginInstallError::containsPluginsFolder));
    }

    const Result<ClipPluginManifest> read = readManifest(package);
    if (!read) {
        return R::failure(read.error());
    }
    const ClipPluginManifest& manifest = read.value();
    if (const auto refused = validate(manifest, package)) {
        return R::failure(description(*refused));
    }

    // For an id of "x" the destination is the plugins folder plus "/x.brevantaplugin". validate
    // has already ruled out separators and a leading dot in the id.
    const QString destination = plugins + QLatin1Char('/') + manifest.id + kPackageExtension;
    const std::optional<struct stat> existing = linkStatus(destination);
    // Only a real folder at the destination needs these checks; a link there is not followed.
    if (existing && S_ISDIR(existing->st_mode)) {
        // The installed copy itself was chosen: removing it to copy it again would lose it.
        const std::optional<struct stat> chosen = linkStatus(package);
        // Device and inode equality identifies the same folder under any path spelling; nothing is
        // copied and the call reports success.
        if (chosen && chosen->st_dev == existing->st_dev && chosen->st_ino == existing->st_ino) {
            refresh();
            return manifest.name;
        }
        // A folder inside the installed copy would be removed before it is copied.
        if (PluginPackageFiles::isSameOrInside(package, destination)) {
            return R::failure(description(PluginInstallError::unsupportedPackage));
        }
    }

    const Result<void, QString> copied = replaceWithCopy(package, destination);
    if (!copied) {
        return R::failure(copied.error());
    }
    // Refreshed only after success, so the list and its signal reflect the new copy.
    refresh();
    return manifest.name;
}

Result<ClipPluginManifest> ClipPluginInstallStore::readManifest(const QString& packageFolder) const
{
    // The read is capped at maxManifestBytes and goes through readRegularFile rather than opening
    // the path directly.
    const Result<QByteArray> bytes = PluginPackageFiles::readRegularFile(
        packageFolder + QLatin1Char('/') + kManifestFileName, kManifestFileName, maxManifestBytes);
    if (!bytes) {
        return Result<ClipPluginManifest>::failure(bytes.error());
    }
    return ClipPluginManifest::fromJson(bytes.value());
}

std::optional<PluginInstallError> ClipPluginInstallStore::validate(
    const ClipPluginManifest& manifest, const QString& packageFolder)
{
    // Checks run in this order and the first refusal wins; an id of "" is reported as
    // invalidManifest, never as a reserved id.
    if (manifest.schemaVersion != 1) {
        return PluginInstallError::unsupportedSchema;
    }
    if (manifest.id.trimmed().isEmpty() || manifest.name.trimmed().isEmpty()) {
        return PluginInstallError::invalidManifest;
    }
    if (!isUsableFolderName(manifest.id)) {
        return PluginInstallError::invalidManifest;
    }
    // Built-in ids are reserved, so an installed package can never shadow a built-in in
    // manifest().
    if (builtInClipPluginForID(manifest.id)) {
        return PluginInstallError::reservedPluginID;
    }
    if (!manifest.entrypoint.isWasm()) {
        return PluginInstallError::unsupportedEntrypoint;
    }
    // Covers both a missing module path and one that leads outside the package.
    if (!moduleIsInside(manifest, packageFolder)) {
        return PluginInstallError::missingEntrypoint;
    }
    return std::nullopt;
}

Result<void, QString> ClipPluginInstallStore::replaceWithCopy(
    const QString& packageFolder, const QString& destination)
{
    using R = Result<void, QString>;
    // Hidden names: the listing never shows a half-built or a replaced copy.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The per-attempt token keeps concurrent or leftover folders from colliding, and the leading
    // dot keeps refresh from listing them.
    const QString staging = m_pluginsDirectory + QStringLiteral("/.install-") + token;
    const QString replaced = m_pluginsDirectory + QStringLiteral("/.replaced-") + token;

    // mkdir fails if the path already exists, so a stale folder is never reused; mode 0700 keeps
    // the half-built copy private.
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0) {
        return R::failure(renameFailure(QStringLiteral("prepare the plugin folder")));
    }
    const R copied = PluginPackageFiles::copyTree(packageFolder, staging);
    if (!copied) {
        // Every failure after this point removes the staging folder before returning.
        PluginPackageFiles::removeAll(staging);
        return copied;
    }
    // What gets installed is the copy: it must say what was validated, and its module must lie
    // inside it (a link to an absolute path inside the chosen folder would lead back out).
    const Result<ClipPluginManifest> copiedManifest = readManifest(staging);
    const Result<ClipPluginManifest> original = readManifest(packageFolder);
    // The copy's manifest must equal the package's manifest as read again now; an unreadable
    // manifest on either side counts as a change.
    if (!copiedManifest || !original || !(copiedManifest.value() == original.value())) {
        PluginPackageFiles::removeAll(staging);
        return R::failure(QStringLiteral("The package changed while it was being installed."));
    }
    // Checked on the copy because a link inside the copy may resolve differently there than it did
    // in the package.
    if (!moduleIsInside(copiedManifest.value(), staging)) {
        PluginPackageFiles::removeAll(staging);
        return R::failure(description(PluginInstallError::missingEntrypoint));
    }

    // lstat, so a link or file at the destination also counts as a copy to move aside.
    const bool hadCopy = linkStatus(destination).has_value();
    // The old copy is moved aside first because renaming a folder onto an existing non-empty
    // folder fails.
    if (hadCopy && !renamePath(destination, replaced)) {
        const QString error = renameFailure(QStringLiteral("replace the installed copy"));
        PluginPackageFiles::removeAll(staging);
        return R::failure(error);
    }
    if (!renamePath(staging, destination)) {
        const QString error = renameFailure(QStringLiteral("install the plugin folder"));
        if (hadCopy) {
            // Puts the old copy back; the result is ignored because the install has already
            // failed.
            renamePath(replaced, destination);
        }
        PluginPackageFiles::removeAll(staging);
        return R::failure(error);
    }
    if (hadCopy) {
        // The old copy is removed only once the new one is in place.
        PluginPackageFiles::removeAll(replaced);
    }
    return R::success();
}

std::optional<ClipPluginManifest> ClipPluginInstallStore::manifest(const QString& id) const
{
    // Built-ins are searched first, so they win over any installed manifest with the same id.
    for (const ClipPluginManifest& builtIn : builtInClipPluginManifests()) {
        if (builtIn.id == id) {
            return builtIn;
        }
    }
    for (const ClipPluginManifest& installed : m_installedExternalManifests) {
        if (installed.id == id) {
            return installed;
        }
    }
    return std::nullopt;
}

void ClipPluginInstallStore::setStatusMessage(std::optional<QString> message)
{
    m_statusMessage = std::move(message);
    // Emitted on every call, even when the message is unchanged.
    Q_EMIT statusMessageChanged(m_statusMessage);
}
