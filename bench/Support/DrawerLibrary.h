#pragma once

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/BenchProbes.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QTemporaryDir>

#include <memory>

// The clipboard monitor on the real X11 services over a history in a temporary folder, with
// the settings the drawer benchmarks run under; the benchmark fills the history and opens it.
struct DrawerLibrary
{
    explicit DrawerLibrary(int clipCount)
    {
        defaults.setInteger(QStringLiteral("history_max_count"), clipCount);
        defaults.setString(QStringLiteral("drawer_animation_speed"), QStringLiteral("fast"));
        settings = std::make_unique<SettingsStore>(defaults, credentials, QStringList {});
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("clips.sqlite")); }

    void open(std::unique_ptr<ClipRepository> repository)
    {
        monitor = std::make_unique<ClipboardMonitorService>(*settings, std::move(repository),
            std::make_unique<PayloadStore>(dir.filePath(QStringLiteral("payloads"))),
            std::make_unique<ClipboardParser>(),
            std::make_unique<ProActionRuntime>(*settings, vocabulary), clipboard, activeWindow,
            keystrokes);
        waitForWholeList(*monitor);
    }

    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    std::unique_ptr<SettingsStore> settings;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    X11PointerMonitor pointerMonitor;
    X11WindowManager windowManager;
    std::unique_ptr<ClipboardMonitorService> monitor;
};
