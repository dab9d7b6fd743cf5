#include "Features/Drawer/DrawerWindowController.h"

#include "App/SettingsStore.h"
#include "Features/Drawer/DrawerGeometry.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerView.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11PointerMonitor.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

DrawerWindowController::DrawerWindowController(ClipboardMonitorService& monitor,
    SettingsStore& settings, PasteAction onPaste, std::function<void()> onOpenSettings,
    QObject* parent)
    : DrawerWindowController(monitor, settings, std::move(onPaste), std::move(onOpenSettings),
        std::make_unique<X11ActiveWindow>(), std::make_unique<X11PointerMonitor>(), parent)
{ }

DrawerWindowController::DrawerWindowController(ClipboardMonitorService& monitor,
    SettingsStore& settings, PasteAction onPaste, std::function<void()> onOpenSettings,
    std::unique_ptr<ActiveWindow> activeWindow, std::unique_ptr<PointerMonitor> pointerMonitor,
    QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_settings(settings)
    , m_onPaste(std::move(onPaste))
    , m_onOpenSettings(std::move(onOpenSettings))
    , m_selectionResetSignal(std::make_unique<DrawerSelectionResetSignal>())
    , m_activeWindow(std::move(activeWindow))
    , m_pointerMonitor(std::move(pointerMonitor))
{
    QPointer<DrawerWindowController> self(this);
    connect(&m_settings, &SettingsStore::drawerEdgeChanged, this, [self] {
        if (self) {
            self->repositionForSettings();
        }
    });
    connect(&m_settings, &SettingsStore::drawerWidthChanged, this, [self] {
        if (self) {
            self->repositionForSettings();
        }
    });
    // Every window of the program takes its colours from the stored theme; a change repaints
    // all that are open.
    connect(&m_settings, &SettingsStore::visualThemeChanged, this,
        [] { TechTheme::applyToApplication(); });
    TechTheme::applyToApplication();
    if (m_pointerMonitor) {
        connect(m_pointerMonitor.get(), &PointerMonitor::buttonPressed, this,
            &DrawerWindowController::onPointerPressed);
    }
}

DrawerWindowController::~DrawerWindowController()
{
    removeOutsideClickMonitor();
    if (m_slide) {
        m_slide->stop();
    }
    delete m_panel;
}

bool DrawerWindowController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

QRect DrawerWindowController::availableArea() const
{
    // The screen the pointer is on: where the user's attention is when the hot key is pressed.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : DrawerGeometry::fallbackArea();
}

QRect DrawerWindowController::frame(bool hidden) const
{
    return DrawerGeometry::frame(
        availableArea(), m_settings.drawerEdge(), m_settings.drawerWidth(), hidden);
}

void DrawerWindowController::applyReveal(int revealed)
{
    if (!m_panel) {
        return;
    }
    m_revealed = std::clamp(revealed, 0, DrawerGeometry::width(m_settings.drawerWidth()));
    const QRect area = availableArea();
    const auto reveal = DrawerGeometry::reveal(
        area, m_settings.drawerEdge(), m_settings.drawerWidth(), m_revealed);
    m_panel->setGeometry(reveal.window);
    if (m_view) {
        m_view->setGeometry(
            reveal.contentX, 0, DrawerGeometry::width(m_settings.drawerWidth()), area.height());
    }
}

DrawerPanel* DrawerWindowController::ensurePanel()
{
    if (m_panel) {
        return m_panel;
    }
    auto* panel = new DrawerPanel;
    m_panel = panel;
    if (TechTheme::hasCompositor()) {
        // Only a compositing desktop can show through the panel; elsewhere a translucent
        // window would be drawn black, so the panel stays opaque.
        panel->setAttribute(Qt::WA_TranslucentBackground, true);
    }
    QPointer<DrawerWindowController> self(this);
    panel->onEscape = [self] {
        if (self) {
            self->close();
        }
    };
    // Asked for as a pager would, so that focus-stealing prevention of the window manager lets
    // the drawer take the keyboard from the application in front.
    panel->onMapped = [self] {
        if (self && self->m_panel && self->m_activeWindow && self->isShown() && !self->m_closing) {
            self->m_activeWindow->activateWindow(static_cast<quint32>(self->m_panel->winId()));
        }
    };

    m_view = new DrawerView(
        m_monitor, m_settings, *m_selectionResetSignal,
        [self](const ClipItem& clip) {
            if (self) {
                self->pasteFromDrawer(clip);
            }
        },
        [self] {
            if (self && self->m_onOpenSettings) {
                self->m_onOpenSettings();
            }
        },
        panel);
    applyReveal(0);

    m_slide = new QVariantAnimation(this);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyReveal(value.toInt()); });
    return panel;
}

void DrawerWindowController::open()
{
    DrawerPanel* panel = ensurePanel();
    rememberAppToRestoreAfterPaste();
    m_selectionResetSignal->setGeneration(m_selectionResetSignal->generation() + 1);

    if (m_closing) {
        // Opened again while sliding out: the slide-out no longer hides the panel, and work
        // that waited for it (a paste) goes ahead now rather than being lost.
        m_closing = false;
        m_slide->stop();
        runPendingCompletions();
    }
    panel->setWindowOpacity(1.0);
    if (!panel->isVisible()) {
        applyReveal(0);
        panel->show();
    }
    panel->raise();
    panel->activateWindow();
    if (m_view) {
        m_view->focusSearchField();
    }
    applyFrame(true);
    installOutsideClickMonitor();
}

void DrawerWindowController::toggle()
{
    if (isShown()) {
        close();
    } else {
        open();
    }
}

void DrawerWindowController::close()
{
    close({});
}

void DrawerWindowController::close(std::function<void()> completion)
{
    if (!m_panel) {
        return;
    }
    removeOutsideClickMonitor();
    if (completion) {
        m_pendingCompletions.push_back(std::move(completion));
    }
    m_closing = true;
    QPointer<DrawerWindowController> self(this);
    slideTo(0, [self] {
        if (!self || !self->m_closing) {
            return;
        }
        self->m_closing = false;
        self->m_panel->hide();
        Q_EMIT self->hidden();
        self->runPendingCompletions();
    });
}

void DrawerWindowController::runPendingCompletions()
{
    auto completions = std::move(m_pendingCompletions);
    m_pendingCompletions.clear();
    for (auto& completion : completions) {
        completion();
    }
}

void DrawerWindowController::applyFrame(bool animated)
{
    if (!m_panel) {
        return;
    }
    const int full = DrawerGeometry::width(m_settings.drawerWidth());
    if (!m_panel->isVisible()) {
        applyReveal(0);
        return;
    }
    if (!animated) {
        m_slide->stop();
        applyReveal(full);
        return;
    }
    QPointer<DrawerWindowController> self(this);
    slideTo(full, [self] {
        if (self) {
            Q_EMIT self->slideInFinished();
        }
    });
}

void DrawerWindowController::slideTo(int revealed, std::function<void()> finished)
{
    m_slide->stop();
    m_slide->disconnect(this, nullptr);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyReveal(value.toInt()); });
    m_slide->setDuration(DrawerGeometry::slideDurationMs(m_settings.drawerAnimationSpeed()));
    m_slide->setStartValue(m_revealed);
    m_slide->setEndValue(revealed);
    connect(m_slide, &QVariantAnimation::finished, this,
        [finished = std::move(finished)] { finished(); });
    m_slide->start();
}

void DrawerWindowController::repositionForSettings()
{
    if (!m_panel) {
        return;
    }
    const int full = DrawerGeometry::width(m_settings.drawerWidth());
    if (m_slide->state() == QAbstractAnimation::Running) {
        // Sliding already: the slide ends at the new place.
        if (!m_closing) {
            m_slide->setEndValue(full);
        }
        applyReveal(m_slide->currentValue().toInt());
        return;
    }
    applyReveal(m_panel->isVisible() ? full : 0);
}

void DrawerWindowController::rememberAppToRestoreAfterPaste()
{
    if (!m_activeWindow) {
        return;
    }
    const std::optional<quint32> active = m_activeWindow->activeWindowId();
    if (active && isOwnWindow(*active)) {
        // Opened from one of this program's windows: the paste still goes to the application
        // remembered before.
        return;
    }
    m_appToRestoreAfterPaste = active;
}

bool DrawerWindowController::isOwnWindow(quint32 windowId) const
{
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (window->windowHandle() && window->internalWinId() == windowId) {
            return true;
        }
    }
    return false;
}

void DrawerWindowController::installOutsideClickMonitor()
{
    removeOutsideClickMonitor();
    if (m_pointerMonitor && m_pointerMonitor->start()) {
        m_outsideClickMonitorInstalled = true;
    }
}

void DrawerWindowController::removeOutsideClickMonitor()
{
    if (m_outsideClickMonitorInstalled && m_pointerMonitor) {
        m_pointerMonitor->stop();
    }
    m_outsideClickMonitorInstalled = false;
}

void DrawerWindowController::onPointerPressed(int button, QPoint screenPosition)
{
    if (!m_outsideClickMonitorInstalled || (button != 1 && button != 3)) {
        return;
    }
    // The monitor reports every click; those on any of this program's windows (the drawer,
    // its alerts, the settings window) keep the drawer open.
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (!window->isVisible()) {
            continue;
        }
        const qreal ratio = window->devicePixelRatioF();
        const QPoint logical(
            qRound(screenPosition.x() / ratio), qRound(screenPosition.y() / ratio));
        if (window->frameGeometry().contains(logical)) {
            return;
        }
    }
    close();
}

void DrawerWindowController::pasteFromDrawer(const ClipItem& clip)
{
    if (!m_settings.autoCloseDrawerEnabled()) {
        if (m_onPaste) {
            m_onPaste(clip);
        }
        return;
    }
    QPointer<DrawerWindowController> self(this);
    close([self, clip] {
        if (!self) {
            return;
        }
        const std::optional<quint32> target = self->m_appToRestoreAfterPaste;
        self->m_appToRestoreAfterPaste.reset();
        self->activateThenPaste(target, clip);
    });
}

void DrawerWindowController::activateThenPaste(std::optional<quint32> window, const ClipItem& clip)
{
    if (!window || !m_activeWindow || !m_activeWindow->activateWindow(*window)) {
        if (m_onPaste) {
            m_onPaste(clip);
        }
        return;
    }
    // The window manager activates asynchronously; a keystroke sent before it has done so
    // would reach whatever had the keyboard. Wait, bounded, until it reports the window active.
    auto* poll = new QTimer(this);
    poll->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QPointer<DrawerWindowController> self(this);
    connect(poll, &QTimer::timeout, this, [self, poll, clock, window, clip] {
        if (!self) {
            return;
        }
        const bool active = self->m_activeWindow->activeWindowId() == window;
        if (!active && clock->elapsed() < activationTimeoutMs) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (self->m_onPaste) {
            self->m_onPaste(clip);
        }
    });
    poll->start();
}
