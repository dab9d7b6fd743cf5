#pragma once

#include "Models/ClipPipelineStageConfiguration.h"
#include "Models/ClipPluginManifest.h"
#include "Utils/TechCard.h"

#include <QHash>

#include <functional>
#include <optional>

class ClipPluginInstallStore;
class QPushButton;
class QVBoxLayout;
class SettingsStore;
class SettingsText;

// The post-capture stages (switch, order, reset) and the plugin library (the five built-in
// plugins and the installed ones, each with its switch, and the install button). Stages of a plugin
// that is switched off are hidden, not changed, and keep their place. Rows live as long as what
// they show: a change updates them in place and moves them, so the control just used keeps the
// focus and the page does not jump.
class SettingsPluginsTab : public TechCard
{
    Q_OBJECT

public:
    SettingsPluginsTab(SettingsStore& settings, ClipPluginInstallStore& installStore,
        std::function<void()> openVocabulary, QWidget* parent = nullptr);

    // The stages shown: those whose plugin is switched on, in run order (order, then id).
    QList<ClipPipelineStageConfiguration> visibleStages() const;
    // The built-in manifests, then the installed ones.
    QList<ClipPluginManifest> library() const;
    // The manifest a stage is titled by; absent for an unknown plugin id.
    std::optional<ClipPluginManifest> manifest(const QString& pluginID) const;

    // "Enable plugins in the library below ..." while no stage is visible.
    SettingsText* emptyStagesLine() const { return m_emptyStages; }
    // The outcome of the last install; hidden until there is one.
    SettingsText* installStatusLine() const { return m_installStatus; }

public Q_SLOTS:
    void refresh();

private:
    class StageRow;
    class PluginRow;

    StageRow* makeStageRow(const QString& id);
    PluginRow* makePluginRow(const ClipPluginManifest& manifest);
    void refreshStages();
    void refreshLibrary();

    SettingsStore& m_settings;
    ClipPluginInstallStore& m_installStore;
    std::function<void()> m_openVocabulary;
    QPushButton* m_reset;
    QPushButton* m_install;
    SettingsText* m_installStatus;
    SettingsText* m_emptyStages;
    QWidget* m_stages;
    QVBoxLayout* m_stagesLayout;
    QVBoxLayout* m_librarySection;
    QWidget* m_library;
    QVBoxLayout* m_libraryLayout;
    QHash<QString, StageRow*> m_stageRows; // by stage id
    QHash<QString, PluginRow*> m_pluginRows; // by plugin id
};
