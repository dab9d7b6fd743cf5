/*
 * Builds the settings window over a fresh temporary folder: a JSON defaults store on
 * defaults.json, a plugin install store under data/Plugins, then a settings store, snapshot
 * publisher, connection validator and window controller, each made over the one before. Optional
 * save and suspend callbacks receive what the controller asks of shortcut saving and suspension,
 * and vocabulary requests are only counted. The theme helper is pointed at the defaults store for
 * the fixture's life and detached in the destructor. Tests read what reached disk through
 * stored().
 */
#pragma once

#include "Features/Settings/SettingsView.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Platform/CredentialStore.h"
#include "Platform/JsonDefaultsStore.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Services/Hotkey/ShortcutConflictService.h"
#include "Settings/SettingsSnapshotPublisher.h"
#include "Settings/SettingsStore.h"
#include "Utils/TechTheme.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The settings window over a real defaults.json in a temporary folder and the credential store
// the test gives (a real Secret Service where the test runs with a keyring).
struct SettingsTestFixture
{
    using SaveShortcut = SettingsView::SaveShortcut;

    // Members are initialised in declaration order, so dir exists before defaultsPath asks it for
    // a path; moving dir below defaultsPath would read from an unmade folder.
    explicit SettingsTestFixture(CredentialStore& credentials, SaveShortcut save = {},
        std::function<void(bool)> suspend = {})
        : defaultsPath(dir.filePath(QStringLiteral("defaults.json")))
        , defaults(std::make_unique<JsonDefaultsStore>(defaultsPath))
        , credentials(credentials)
        , installStore(dir.filePath(QStringLiteral("data/Plugins")))
        , save(std::move(save))
        , suspend(std::move(suspend))
    {
        TechTheme::setDefaultsStore(defaults.get());
        settings = std::make_unique<SettingsStore>(*defaults, credentials, QStringList {});
        makeController();
    }
    ~SettingsTestFixture()
    {
        // Torn down in the reverse of the order makeController builds them, and the theme helper
        // lets go of the defaults store before that store is destroyed.
        controller.reset();
        validator.reset();
        snapshots.reset();
        TechTheme::setDefaultsStore(nullptr);
    }

    // Can run again after settings is replaced; the old controller and validator go first so
    // neither outlives the publisher they were made over.
    void makeController()
    {
        controller.reset();
        validator.reset();
        snapshots = std::make_unique<SettingsSnapshotPublisher>(*settings);
        validator = std::make_unique<AIConnectionValidator>(*snapshots);
        controller = std::make_unique<SettingsWindowController>(
            *settings, conflicts,
            [this](AppAction action, const AppShortcut& shortcut) {
                // With no save callback every shortcut save reports success.
                return save ? save(action, shortcut) : true;
            },
            [this](bool suspended) {
                if (suspend) {
                    suspend(suspended);
                }
            },
            *validator, installStore, [this] { ++vocabularyRequests; });
    }

    SettingsView* open()
    {
        controller->show();
        return controller->view();
    }

    // What is in defaults.json now, read from disk.
    QJsonObject stored() const
    {
        QFile file(defaultsPath);
        // A missing or unreadable file reads as an empty object, as does content that is not a
        // JSON object.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    QString defaultsPath;
    std::unique_ptr<JsonDefaultsStore> defaults;
    CredentialStore& credentials;
    ClipPluginInstallStore installStore;
    ShortcutConflictService conflicts;
    SaveShortcut save;
    std::function<void(bool)> suspend;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<SettingsSnapshotPublisher> snapshots;
    std::unique_ptr<AIConnectionValidator> validator;
    std::unique_ptr<SettingsWindowController> controller;
    int vocabularyRequests = 0;
};
