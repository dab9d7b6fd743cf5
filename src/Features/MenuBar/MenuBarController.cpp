#include "Features/MenuBar/MenuBarController.h"

#include "Settings/SettingsStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

// The icon lives in the core library, which is linked statically: its resources must be
// registered by hand before first use.
static void registerTrayResources()
{
    Q_INIT_RESOURCE(vellisent_app);
}

QIcon MenuBarController::trayIcon()
{
    registerTrayResources();
    // Drawn at each size trays ask for (16 and 22 px by the tray protocols, 24 to 64 px on
    // larger panels), so no tray scales a picture made for another size. The picture carries
    // its own dark backing and is never tinted as a mask: trays that tint do so by their own
    // idea of the panel's colour, which is how a dark glyph vanished on dark panels.
    QSvgRenderer renderer(QStringLiteral(":/vellisent/vellisent.svg"));
    QIcon icon;
    for (const int side : { 16, 22, 24, 32, 48, 64 }) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

MenuBarController::MenuBarController(SettingsStore& settings, std::function<void()> openDrawer,
    std::function<void()> clearHistory, std::function<void()> openSettings,
    std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_openDrawer(std::move(openDrawer))
    , m_clearHistory(std::move(clearHistory))
    , m_openSettings(std::move(openSettings))
    , m_quit(std::move(quit))
    , m_menu(std::make_unique<QMenu>())
    , m_statusItem(std::make_unique<QSystemTrayIcon>())
{
    // A click on the icon opens the same menu, as the status bar of other desktops does.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                m_menu->popup(QCursor::pos());
            }
        });
    m_menu->installEventFilter(this);
}

MenuBarController::~MenuBarController()
{
    // The tray icon refers to the menu; let it go first.
    m_statusItem.reset();
}

void MenuBarController::configure()
{
    m_statusItem->setIcon(trayIcon());
    m_statusItem->setToolTip(QStringLiteral("Vellisent"));
    configureMenu();
    m_statusItem->setContextMenu(m_menu.get());
    m_statusItem->show();
}

void MenuBarController::configureMenu()
{
    // The rebuild can run from inside one of the menu's own actions (pause/resume), so the old
    // actions are released only once that action has returned.
    const QList<QAction*> old = m_menu->actions();
    for (QAction* action : old) {
        m_menu->removeAction(action);
        action->deleteLater();
    }

    const bool paused = m_settings.monitoringPaused();

    auto addItem = [this](const QString& title, const QKeySequence& shortcut, auto slot) {
        auto* action = new QAction(title, m_menu.get());
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
        }
        connect(action, &QAction::triggered, this, slot);
        m_menu->addAction(action);
        return action;
    };

    auto* status = new QAction(
        paused ? QStringLiteral("Monitoring Paused") : QStringLiteral("Monitoring Active"),
        m_menu.get());
    status->setEnabled(false);
    m_menu->addAction(status);
    m_menu->addSeparator();
    addItem(QStringLiteral("Open Drawer"), QKeySequence(QStringLiteral("Ctrl+O")),
        &MenuBarController::openDrawerAction);
    addItem(paused ? QStringLiteral("Resume Monitoring") : QStringLiteral("Pause Monitoring"),
        QKeySequence(QStringLiteral("Ctrl+P")), &MenuBarController::toggleMonitoringAction);
    addItem(
        QStringLiteral("Clear History"), QKeySequence(), &MenuBarController::clearHistoryAction);
    m_menu->addSeparator();
    addItem(QStringLiteral("Settings"), QKeySequence(QStringLiteral("Ctrl+,")),
        &MenuBarController::openSettingsAction);
    m_menu->addSeparator();
    addItem(QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")),
        &MenuBarController::quitAction);
}

bool MenuBarController::eventFilter(QObject* watched, QEvent* event)
{
    // Qt matches an item's shortcut only in a window the item belongs to; a menu popped up on
    // its own belongs to none, so its keys reach the menu as plain key presses and are matched
    // here. Keeping them out of the shortcut map also keeps Ctrl+Q from quitting the program
    // from inside the drawer or the settings window.
    if (watched != m_menu.get() || event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier)) {
        return false;
    }
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(press->key())));
    for (QAction* action : m_menu->actions()) {
        if (action->isEnabled() && !action->shortcut().isEmpty()
            && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
            // As a click does: the menu closes, then the item runs.
            m_menu->hide();
            action->trigger();
            return true;
        }
    }
    return false;
}

void MenuBarController::openDrawerAction()
{
    if (m_openDrawer) {
        m_openDrawer();
    }
}

void MenuBarController::toggleMonitoringAction()
{
    m_settings.setMonitoringPaused(!m_settings.monitoringPaused());
    configureMenu();
}

void MenuBarController::clearHistoryAction()
{
    if (m_clearHistory) {
        m_clearHistory();
    }
}

void MenuBarController::openSettingsAction()
{
    if (m_openSettings) {
        m_openSettings();
    }
}

void MenuBarController::quitAction()
{
    if (m_quit) {
        m_quit();
    } else {
        QCoreApplication::quit();
    }
}
