/*
 * Builds the settings view lazily on the first show() and then reuses it for every later call. The
 * constructor only stores the injected services and callbacks, which show() passes on as
 * SettingsView::Inputs. Each show() ends with the same restore, raise and activate steps. A window
 * that is open but sits behind others is hidden first, so that it is mapped again.
 */
#include "Features/Settings/SettingsWindowController.h"

#include "Utils/TechTheme.h"

#include <QGuiApplication>
#include <QScreen>

SettingsWindowController::SettingsWindowController(SettingsStore& settings,
    ShortcutConflictService& conflictService, SettingsView::SaveShortcut saveShortcut,
    std::function<void(bool)> suspendHotkeys, PhysicalKeyboard& keyboard,
    AIConnectionValidator& aiConnectionValidator, ClipPluginInstallStore& pluginInstallStore,
    std::function<void()> openVocabulary, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_conflictService(conflictService)
    , m_saveShortcut(std::move(saveShortcut))
    , m_suspendHotkeys(std::move(suspendHotkeys))
    , m_keyboard(keyboard)
    , m_aiConnectionValidator(aiConnectionValidator)
    , m_pluginInstallStore(pluginInstallStore)
    , m_openVocabulary(std::move(openVocabulary))
{ }

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show()
{
    if (!m_window) {
        // Runs only when the view is first made, before any of its widgets exist. Later shows keep
        // whatever theme is then in effect.
        TechTheme::applyToApplication();
        // The view has no parent and m_window alone owns it. Inputs takes the two std::function
        // members by value, so the view gets copies of them, plus references to the services.
        m_window = std::make_unique<SettingsView>(
            SettingsView::Inputs { m_settings, m_conflictService, m_saveShortcut, m_suspendHotkeys,
                m_keyboard, m_aiConnectionValidator, m_pluginInstallStore, m_openVocabulary });
        // Makes the view a top-level window with a title, a system menu, minimize and close
        // buttons. It has no maximize hint.
        m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        m_window->setWindowTitle(windowTitle());
        // Centers the frame on the primary screen's available area before the first show. With no
        // primary screen, the window keeps its default position.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    } else if (m_window->isVisible() && !m_window->isMinimized() && !m_window->isActiveWindow()) {
        // Mapped again it comes up on the workspace the user is on, not the one it was left on.
        m_window->hide();
    }
    // showNormal also brings back a minimized window. raise and activateWindow then put it in
    // front and ask for the keyboard, on every call.
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}
