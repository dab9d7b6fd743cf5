#include "App/VellisentApplication.h"

#include "App/DataFolderPrivacy.h"
#include "App/StartupNotices.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/MenuBar/MenuBarController.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/ProcessMemory.h"
#include "Platform/SecretServiceCredentialStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11Display.h"
#include "Platform/X11GlobalHotkeys.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PhysicalKeyboard.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Pro/Vocabulary/VocabularyViewModel.h"
#include "Pro/Vocabulary/VocabularyWindowController.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Services/Hotkey/HotkeyManager.h"
#include "Services/Hotkey/ShortcutConflictService.h"
#include "Settings/SettingsSnapshotPublisher.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"
#include "Utils/AppPaths.h"
#include "Utils/TechTheme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

VellisentApplication::VellisentApplication(QObject* parent)
    : VellisentApplication(Environment(), parent)
{ }

VellisentApplication::VellisentApplication(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    provideRealPlatform();
    m_settings
        = std::make_unique<SettingsStore>(*m_environment.defaults, *m_environment.credentials);
    // Every window takes its colours from the theme chosen in the settings, asked at each paint.
    const SettingsStore* settings = m_settings.get();
    TechTheme::setThemeSource([settings] { return settings->visualTheme(); });
    m_vocabularyStore
        = std::make_unique<VocabularyStore>(dataDirectory() + QStringLiteral("/vocabulary.json"));
    m_pluginInstallStore = std::make_unique<ClipPluginInstallStore>(pluginsDirectory());
    m_conflictService = std::make_unique<ShortcutConflictService>();

    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
            &VellisentApplication::applicationWillTerminate);
    }
}

std::optional<QString> VellisentApplication::choosePlatform()
{
    // Clipboard change notices, the active window, key grabs and synthetic keystrokes are X11
    // services; on a Wayland session the program runs through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("Vellisent needs an X11 display, but DISPLAY is not set. Start it "
                              "from a desktop session.");
    }
    if (!X11Display::canConnect(display.constData())) {
        return QStringLiteral("Vellisent cannot open the X11 display named by DISPLAY (%1).")
            .arg(QString::fromLocal8Bit(display));
    }
    return std::nullopt;
}

void VellisentApplication::provideRealPlatform()
{
    // The one place that decides what the program runs on; everything below is handed its
    // platform objects from here.
    if (!m_environment.defaults) {
        m_environment.defaults = &JsonDefaultsStore::standard();
    }
    if (!m_environment.credentials) {
        m_environment.credentials = &SecretServiceCredentialStore::apiKeyStore();
    }
    if (!m_environment.clipboard) {
        m_ownClipboard = std::make_unique<X11Clipboard>();
        m_environment.clipboard = m_ownClipboard.get();
    }
    if (!m_environment.activeWindow) {
        m_ownActiveWindow = std::make_unique<X11ActiveWindow>();
        m_environment.activeWindow = m_ownActiveWindow.get();
    }
    if (!m_environment.keystrokes) {
        m_ownKeystrokes = std::make_unique<X11KeystrokeSender>();
        m_environment.keystrokes = m_ownKeystrokes.get();
    }
    if (!m_environment.hotkeys) {
        m_ownHotkeys = std::make_unique<X11GlobalHotkeys>();
        m_environment.hotkeys = m_ownHotkeys.get();
    }
    if (!m_environment.pointerMonitor) {
        m_ownPointerMonitor = std::make_unique<X11PointerMonitor>();
        m_environment.pointerMonitor = m_ownPointerMonitor.get();
    }
    if (!m_environment.windowManager) {
        m_ownWindowManager = std::make_unique<X11WindowManager>();
        m_environment.windowManager = m_ownWindowManager.get();
    }
    if (!m_environment.keyboard) {
        m_ownKeyboard = std::make_unique<X11PhysicalKeyboard>();
        m_environment.keyboard = m_ownKeyboard.get();
    }
    if (!m_environment.makeTranslator) {
        m_environment.makeTranslator = [] { return std::make_unique<ApertiumSystemTranslator>(); };
    }
}

VellisentApplication::~VellisentApplication()
{
    // Views and controllers observe the monitor; they go before it.
    m_settingsWindowController.reset();
    m_vocabularyWindowController.reset();
    m_vocabularyViewModel.reset();
    m_hotkeyManager.reset();
    m_menuBarController.reset();
    m_drawerController.reset();
    m_clipboardMonitor.reset();
    TechTheme::setThemeSource({});
}

QString VellisentApplication::dataDirectory() const
{
    if (m_environment.dataDirectory.isEmpty()) {
        return AppPaths::appSupportDirectory();
    }
    AppPaths::ensureDirectory(m_environment.dataDirectory);
    return m_environment.dataDirectory;
}

QString VellisentApplication::payloadsDirectory() const
{
    if (m_environment.dataDirectory.isEmpty()) {
        return AppPaths::payloadsDirectory();
    }
    const QString path = dataDirectory() + QStringLiteral("/payloads");
    AppPaths::ensureDirectory(path);
    return path;
}

QString VellisentApplication::pluginsDirectory() const
{
    if (m_environment.dataDirectory.isEmpty()) {
        return AppPaths::pluginsDirectory();
    }
    const QString path = dataDirectory() + QStringLiteral("/Plugins");
    AppPaths::ensureDirectory(path);
    return path;
}

ClipboardMonitorService& VellisentApplication::clipboardMonitor()
{
    if (!m_clipboardMonitor) {
        auto payloadStore = std::make_unique<PayloadStore>(payloadsDirectory());
        // Before the history opens, so that SQLite makes its -wal and -shm with the tightened
        // mode of the database.
        DataFolderPrivacy::tightenModes(dataDirectory(), *payloadStore);
        auto repository
            = std::make_unique<ClipRepository>(dataDirectory() + QStringLiteral("/clips.sqlite"));
        auto parser = std::make_unique<ClipboardParser>();
        auto proActions = std::make_unique<ProActionRuntime>(*m_settings, *m_vocabularyStore);
        m_clipboardMonitor
            = std::make_unique<ClipboardMonitorService>(*m_settings, std::move(repository),
                std::move(payloadStore), std::move(parser), std::move(proActions),
                *m_environment.clipboard, *m_environment.activeWindow, *m_environment.keystrokes);
    }
    return *m_clipboardMonitor;
}

void VellisentApplication::applicationDidFinishLaunching()
{
    // Every closure handed out holds the delegate weakly and does nothing once it is gone.
    QPointer<VellisentApplication> self(this);

    ClipboardMonitorService& monitor = clipboardMonitor();
    const ClipRepository& history = monitor.repository();
    if (!history.isOpen()) {
        // Running on without the history would lose every copy behind a banner.
        m_startupFailure = QStringLiteral("Vellisent cannot open its clip history %1: %2")
                               .arg(history.databasePath(), history.openError());
        return;
    }

    m_drawerController = std::make_unique<DrawerWindowController>(
        monitor, *m_settings,
        [self](const ClipItem& clip) {
            if (self) {
                self->clipboardMonitor().paste(clip);
            }
        },
        [self] {
            if (self) {
                self->openSettings();
            }
        },
        *m_environment.activeWindow, *m_environment.pointerMonitor, *m_environment.windowManager,
        m_environment.makeTranslator);

    // Every window of the program takes its colours from the stored theme; a change repaints
    // all that are open. This is the one place the theme is applied.
    connect(m_settings.get(), &SettingsStore::visualThemeChanged, this,
        [] { TechTheme::applyToApplication(); });
    TechTheme::applyToApplication();

    m_menuBarController = std::make_unique<MenuBarController>(
        *m_settings,
        [self] {
            if (self && self->m_drawerController) {
                self->m_drawerController->open();
            }
        },
        [self] {
            if (self) {
                self->clipboardMonitor().clearHistory();
            }
        },
        [self] {
            if (self) {
                self->openSettings();
            }
        });
    m_menuBarController->configure();

    m_validatorSettings = std::make_unique<SettingsSnapshotPublisher>(*m_settings);
    m_connectionValidator = std::make_unique<AIConnectionValidator>(*m_validatorSettings);

    m_settingsWindowController = std::make_unique<SettingsWindowController>(
        *m_settings, *m_conflictService,
        [self](AppAction action, const AppShortcut& shortcut) {
            return self && self->saveShortcut(action, shortcut);
        },
        [self](bool suspended) {
            if (self && self->m_hotkeyManager) {
                self->m_hotkeyManager->setSuspended(suspended);
            }
        },
        *m_environment.keyboard, *m_connectionValidator, *m_pluginInstallStore,
        [self] {
            if (self) {
                self->openVocabulary();
            }
        });

    const HotkeyManager::Shortcuts shortcuts {
        { AppAction::toggleDrawer, m_settings->toggleDrawerShortcut() },
    };
    const HotkeyManager::Actions actions {
        { AppAction::toggleDrawer,
            [self] {
                if (self && self->m_drawerController) {
                    self->m_drawerController->toggle();
                }
            } },
    };
    // The screenshot-recognition shortcut is stored but deliberately not registered: no key
    // starts that action.
    m_hotkeyManager = std::make_unique<HotkeyManager>(shortcuts, actions, *m_environment.hotkeys);

    // Both subscriptions deliver the current value at once: the menu is built a second time
    // and the banner starts absent.
    connect(m_settings.get(), &SettingsStore::monitoringPausedChanged, this, [this] {
        if (m_menuBarController) {
            m_menuBarController->configureMenu();
        }
    });
    m_menuBarController->configureMenu();

    connect(m_hotkeyManager.get(), &HotkeyManager::lastErrorChanged, this,
        [this](
            const std::optional<QString>& error) { clipboardMonitor().setBannerMessage(error); });
    monitor.setBannerMessage(m_hotkeyManager->lastError());
    if (const std::optional<QString>& aside = history.setAsideName();
        aside && !monitor.bannerMessage()) {
        monitor.setBannerMessage(
            QStringLiteral("The clip history could not be read; it was kept aside as %1.")
                .arg(QFileInfo(*aside).fileName()));
    }

    reportMissingWaysIn();
    monitor.start();

    QTimer::singleShot(0, this, [self] {
        if (self && self->m_clipboardMonitor) {
            self->returnStartMemoryOnceListed();
        }
    });
}

void VellisentApplication::returnStartMemoryOnceListed()
{
    ClipboardMonitorService& monitor = clipboardMonitor();
    if (!monitor.clipsComplete()) {
        // The rest of a long history is still being read on the search thread.
        connect(
            &monitor, &ClipboardMonitorService::clipsChanged, this,
            [this] { returnStartMemoryOnceListed(); }, Qt::SingleShotConnection);
        return;
    }
    // The start's work is done: what the first opening of the drawer builds is built now,
    // while nothing waits for it, so that the first opening is as quick as the later ones.
    if (m_drawerController) {
        m_drawerController->prepare();
    }
    // The start listed the whole history once; what it read and built and then dropped is
    // given back, so the program idles at the size of what it keeps.
    monitor.repository().releaseCachedPages();
    ProcessMemory::returnFreedMemory();
}

void VellisentApplication::reportMissingWaysIn() const
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    if (m_hotkeyManager->isRegistered(AppAction::toggleDrawer)) {
        const AppShortcut hotKey = m_hotkeyManager->activeShortcuts().at(AppAction::toggleDrawer);
        qCWarning(AppLog::hotkey(), "%s", qUtf8Printable(StartupNotices::noTrayWarning(hotKey)));
        return;
    }
    std::fprintf(stderr, "%s\n",
        qUtf8Printable(StartupNotices::unreachableMessage(m_hotkeyManager->refusedAtStart())));
}

void VellisentApplication::applicationWillTerminate()
{
    if (m_clipboardMonitor) {
        m_clipboardMonitor->stop();
    }
    // Settings are written in the background a moment after each change; the last ones must
    // not be lost with the process.
    m_environment.defaults->flush();
}

void VellisentApplication::finishBeforeAbruptExit()
{
    qCWarning(AppLog::database(),
        "Ending without the usual shutdown; the clip history's pending writes are finished first");
    applicationWillTerminate();
    if (m_clipboardMonitor) {
        m_clipboardMonitor->finishWrites();
    }
}

bool VellisentApplication::saveShortcut(AppAction action, const AppShortcut& shortcut)
{
    if (!m_hotkeyManager) {
        return false;
    }
    return m_hotkeyManager->updateShortcut(shortcut, action);
}

void VellisentApplication::openVocabulary()
{
    if (!m_vocabularyWindowController) {
        m_vocabularyViewModel = std::make_unique<VocabularyViewModel>(*m_vocabularyStore);
        m_vocabularyWindowController
            = std::make_unique<VocabularyWindowController>(*m_vocabularyViewModel, *m_settings);
    }
    m_vocabularyWindowController->show();
}

void VellisentApplication::openSettings()
{
    if (m_settingsWindowController) {
        m_settingsWindowController->show();
    }
}
