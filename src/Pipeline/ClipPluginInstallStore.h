#pragma once

#include "Pipeline/ClipPluginManifest.h"
#include "Pipeline/PluginInstallError.h"
#include "Utils/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

// The installed external plugins: package folders copied into the data folder's "Plugins"
// folder as "<id>.brevantaplugin" after their "plugin.json" passed validation. They are only
// listed; nothing in the program loads or runs them, and there is no uninstall.
//
// Packages come from anywhere, so installing never follows a link inside one, refuses pipes
// and devices, and builds the new copy in a hidden folder inside Plugins that replaces the old
// copy only once it is complete: a failed install leaves the previous one as it was. GUI thread
// only; every operation is synchronous.
class ClipPluginInstallStore : public QObject
{
    Q_OBJECT

public:
    // Lists what is installed in `pluginsDirectory` (created when missing).
    explicit ClipPluginInstallStore(QString pluginsDirectory, QObject* parent = nullptr);

    // Sorted by name, case-insensitively; equal names keep the order of their folder names.
    const QList<ClipPluginManifest>& installedExternalManifests() const
    {
        return m_installedExternalManifests;
    }
    // The outcome of the last install; absent until one is attempted.
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const QString& pluginsDirectory() const { return m_pluginsDirectory; }

    // Rebuilds the list from the folder. Folders without a readable WebAssembly manifest whose
    // module lies inside them are left out silently; so are hidden entries and links.
    void refresh();

    // Asks for a package (a file or a folder) in a modal chooser and installs it; a cancelled
    // chooser changes nothing.
    void chooseAndInstallPluginPackage(QWidget* parent = nullptr);

    // Installs the package folder at `packagePath` and reports the outcome in statusMessage.
    void installPluginPackage(const QString& packagePath);

    // The manifest with exactly this id: a built-in one first, then an installed one.
    std::optional<ClipPluginManifest> manifest(const QString& id) const;

    // Largest "plugin.json" read; anything bigger is not a manifest.
    static constexpr qint64 maxManifestBytes = 1024 * 1024;

Q_SIGNALS:
    void installedExternalManifestsChanged(const QList<ClipPluginManifest>& manifests);
    void statusMessageChanged(const std::optional<QString>& statusMessage);

private:
    Result<QString> install(const QString& packagePath);
    Result<ClipPluginManifest> readManifest(const QString& packageFolder) const;
    static std::optional<PluginInstallError> validate(
        const ClipPluginManifest& manifest, const QString& packageFolder);
    Result<void, QString> replaceWithCopy(const QString& packageFolder, const QString& destination);
    void setStatusMessage(std::optional<QString> message);

    QString m_pluginsDirectory;
    QList<ClipPluginManifest> m_installedExternalManifests;
    std::optional<QString> m_statusMessage;
};
