#pragma once

#include "Data/Database/ClipRepository.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QTemporaryDir>

#include <memory>

// The real monitor and drawer on the real X11 services, over a history (SQLite file, payload
// folder, vocabulary) in a temporary folder and settings in memory: what the drawer's end-to-end
// tests and benchmarks run on. They seed `defaults`, make the settings, fill the history and
// then open the monitor over it.
struct X11DrawerLibrary
{
    QString databasePath() const { return dir.filePath(QStringLiteral("clips.sqlite")); }

    // The settings on what `defaults` holds by now.
    void makeSettings();
    // The monitor over repository (the history at databasePath() when none is given); the
    // settings are made first if they are not yet.
    void open(std::unique_ptr<ClipRepository> repository = nullptr);
    // A drawer over the open monitor that hands the clip chosen to onPaste and translates with
    // the system's translator.
    std::unique_ptr<DrawerWindowController> makeDrawer(
        DrawerWindowController::PasteAction onPaste = [](const ClipItem&) {});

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
