/*
 * Builds the real monitor and drawer over the history and settings this struct owns. The usual
 * order is makeSettings(), or open() making the settings itself, then makeDrawer().
 */
#include "Support/X11DrawerLibrary.h"

#include "Data/Payloads/PayloadStore.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Pro/ProActionRuntime.h"
#include "Services/Clipboard/ClipboardParser.h"

void X11DrawerLibrary::makeSettings()
{
    // This replaces any settings made before. The monitor and drawer keep a reference to them, so
    // call it before open().
    settings = std::make_unique<SettingsStore>(defaults, credentials, QStringList {});
}

void X11DrawerLibrary::open(std::unique_ptr<ClipRepository> repository)
{
    if (!settings)
        makeSettings();
    if (!repository)
        repository = std::make_unique<ClipRepository>(databasePath());
    // The monitor is declared last among the members, so it is destroyed before the settings and
    // X11 services it refers to.
    monitor = std::make_unique<ClipboardMonitorService>(*settings, std::move(repository),
        std::make_unique<PayloadStore>(dir.filePath(QStringLiteral("payloads"))),
        std::make_unique<ClipboardParser>(),
        std::make_unique<ProActionRuntime>(*settings, vocabulary), clipboard, activeWindow,
        keystrokes);
}

std::unique_ptr<DrawerWindowController> X11DrawerLibrary::makeDrawer(
    DrawerWindowController::PasteAction onPaste)
{
    // open() must have run first: monitor is dereferenced here without a check. Each call to the
    // translator factory makes a new translator.
    return std::make_unique<DrawerWindowController>(
        *monitor, *settings, std::move(onPaste), [] {}, activeWindow, pointerMonitor, windowManager,
        [] { return std::make_unique<ApertiumSystemTranslator>(); });
}
