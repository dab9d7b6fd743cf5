#pragma once

#include "Models/AppAction.h"
#include "Models/AppShortcut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AIConnectionValidator;
class ActiveWindow;
class Clipboard;
class ClipboardMonitorService;
class ClipPluginInstallStore;
class CredentialStore;
class DefaultsStore;
class DrawerWindowController;
class GlobalHotkeys;
class HotkeyManager;
class KeystrokeSender;
class MenuBarController;
class PhysicalKeyboard;
class PointerMonitor;
class SettingsSnapshotPublisher;
class SettingsStore;
class SettingsWindowController;
class ShortcutConflictService;
class SystemTranslator;
class VocabularyStore;
class VocabularyViewModel;
class VocabularyWindowController;
class WindowManager;

// The application delegate: creates every long-lived object, wires them together with closures
// and subscriptions, and starts the clipboard monitor. It owns everything for the life of the
// process; only the poll timer is stopped before exit.
//
// Two phases: constructed (settings and conflict service exist), then launched
// (applicationDidFinishLaunching: monitor, drawer, tray menu, hot key; the poll runs).
class VellisentApplication : public QObject
{
    Q_OBJECT

public:
    // What the program runs on. Every field left empty takes the real thing: the user's
    // defaults file, the Secret Service, the X11 clipboard, window manager, keystrokes, key grabs
    // and keyboard, the offline translator, and the data directory of AppPaths. Given objects
    // must outlive the application.
    struct Environment
    {
        DefaultsStore* defaults = nullptr;
        CredentialStore* credentials = nullptr;
        Clipboard* clipboard = nullptr;
        ActiveWindow* activeWindow = nullptr;
        KeystrokeSender* keystrokes = nullptr;
        GlobalHotkeys* hotkeys = nullptr;
        PointerMonitor* pointerMonitor = nullptr;
        WindowManager* windowManager = nullptr;
        PhysicalKeyboard* keyboard = nullptr;
        // Makes the drawer's translator.
        std::function<std::unique_ptr<SystemTranslator>()> makeTranslator;
        QString dataDirectory;
    };

    // Picks the window system the real platform needs, before the application object exists;
    // what is missing when it cannot be reached (Qt would abort with its own message about
    // platform plugins instead).
    static std::optional<QString> choosePlatform();

    // On the real desktop and storage.
    explicit VellisentApplication(QObject* parent = nullptr);
    explicit VellisentApplication(Environment environment, QObject* parent = nullptr);
    ~VellisentApplication() override;

    // Creates the monitor, the drawer controller, the tray menu and the hot key, subscribes the
    // menu to the pause setting and the banner to hot-key errors, then starts polling. Stops
    // after the monitor when the clip history cannot be opened (startupFailure() says why).
    void applicationDidFinishLaunching();
    // Why launching stopped, for stderr before exiting with status 1; absent when it did not.
    const std::optional<QString>& startupFailure() const { return m_startupFailure; }
    // Stops the poll and writes out the settings still held back. Runs when the application
    // quits.
    void applicationWillTerminate();
    // The process is ending without returning from the event loop (the display was lost): does
    // what the quit would, then lets the history's writer finish the writes handed to it. The
    // rest is not torn down.
    void finishBeforeAbruptExit();

    SettingsStore& settings() { return *m_settings; }
    ShortcutConflictService& conflictService() { return *m_conflictService; }
    // "vocabulary.json" in the data directory; the monitor's add action and the vocabulary
    // window share it.
    VocabularyStore& vocabularyStore() { return *m_vocabularyStore; }
    // The installed external plugins, listed from the data folder's "Plugins" folder.
    ClipPluginInstallStore& pluginInstallStore() { return *m_pluginInstallStore; }
    // Made on first use, together with the repository, payload store, parser and action runtime
    // it owns.
    ClipboardMonitorService& clipboardMonitor();
    // Absent until launched.
    DrawerWindowController* drawerController() const { return m_drawerController.get(); }
    MenuBarController* menuBarController() const { return m_menuBarController.get(); }
    // The settings window's connection test, on an AI service of its own.
    AIConnectionValidator* connectionValidator() const { return m_connectionValidator.get(); }
    HotkeyManager* hotkeyManager() const { return m_hotkeyManager.get(); }
    SettingsWindowController* settingsWindowController() const
    {
        return m_settingsWindowController.get();
    }

    QString dataDirectory() const;
    QString payloadsDirectory() const;
    QString pluginsDirectory() const;

    // Registers a new shortcut for an action (what the settings window saves through); false
    // when it cannot be registered or there is no hot-key manager yet.
    bool saveShortcut(AppAction action, const AppShortcut& shortcut);

    // What the tray's "Settings" and the drawer's gear button do.
    void openSettings();
    // What the settings window's Vocabulary button does; the window is made on first use.
    void openVocabulary();
    VocabularyWindowController* vocabularyWindowController() const
    {
        return m_vocabularyWindowController.get();
    }

private:
    void provideRealPlatform();
    // Without a tray the hot key is the only way in: says which key that is, or on stderr that
    // it is taken.
    void reportMissingWaysIn() const;
    void returnStartMemoryOnceListed();

    Environment m_environment;
    std::unique_ptr<Clipboard> m_ownClipboard;
    std::unique_ptr<ActiveWindow> m_ownActiveWindow;
    std::unique_ptr<KeystrokeSender> m_ownKeystrokes;
    std::unique_ptr<GlobalHotkeys> m_ownHotkeys;
    std::unique_ptr<PointerMonitor> m_ownPointerMonitor;
    std::unique_ptr<WindowManager> m_ownWindowManager;
    std::unique_ptr<PhysicalKeyboard> m_ownKeyboard;

    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ShortcutConflictService> m_conflictService;
    std::unique_ptr<VocabularyStore> m_vocabularyStore;
    std::unique_ptr<ClipPluginInstallStore> m_pluginInstallStore;
    std::unique_ptr<ClipboardMonitorService> m_clipboardMonitor;
    std::unique_ptr<DrawerWindowController> m_drawerController;
    std::unique_ptr<MenuBarController> m_menuBarController;
    std::unique_ptr<SettingsSnapshotPublisher> m_validatorSettings;
    std::unique_ptr<AIConnectionValidator> m_connectionValidator;
    std::unique_ptr<SettingsWindowController> m_settingsWindowController;
    std::unique_ptr<VocabularyViewModel> m_vocabularyViewModel;
    std::unique_ptr<VocabularyWindowController> m_vocabularyWindowController;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::optional<QString> m_startupFailure;
};
