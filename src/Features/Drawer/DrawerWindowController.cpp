#include "Features/Drawer/DrawerWindowController.h"

#include "Features/Drawer/DrawerGeometry.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerView.h"
#include "Platform/ActiveWindow.h"
#include "Platform/PointerMonitor.h"
#include "Platform/SystemTranslator.h"
#include "Platform/WindowManager.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Settings/SettingsStore.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// One frame at the display's rate (60 Hz).
constexpr int frameIntervalMs = 16;

} // namespace

DrawerWindowController::DrawerWindowController(ClipboardMonitorService& monitor,
    SettingsStore& settings, PasteAction onPaste, std::function<void()> onOpenSettings,
    ActiveWindow& activeWindow, PointerMonitor& pointerMonitor, WindowManager& windowManager,
    TranslatorFactory makeTranslator, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_settings(settings)
    , m_onPaste(std::move(onPaste))
    , m_onOpenSettings(std::move(onOpenSettings))
    , m_selectionResetSignal(std::make_unique<DrawerSelectionResetSignal>())
    , m_activeWindow(activeWindow)
    , m_pointerMonitor(pointerMonitor)
    , m_windowManager(windowManager)
    , m_makeTranslator(std::move(makeTranslator))
{
    connect(&m_settings, &SettingsStore::drawerEdgeChanged, this,
        &DrawerWindowController::repositionForSettings);
    connect(&m_settings, &SettingsStore::drawerWidthChanged, this,
        &DrawerWindowController::repositionForSettings);
    connect(&m_pointerMonitor, &PointerMonitor::buttonPressed, this,
        &DrawerWindowController::onPointerPressed);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
        &DrawerWindowController::watchFocusWindow);
}

DrawerWindowController::~DrawerWindowController()
{
    removeOutsideClickMonitor();
    stopSlide();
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
    const int full = DrawerGeometry::width(m_settings.drawerWidth());
    const int before = m_revealed;
    m_revealed = std::clamp(revealed, 0, full);
    const QRect place = DrawerGeometry::slideFrame(
        availableArea(), m_settings.drawerEdge(), m_settings.drawerWidth(), m_revealed);
    // A frame of the slide moves the painted window; only a new width or screen lays it out.
    if (m_panel->size() != place.size()) {
        m_panel->setGeometry(place);
    } else if (m_panel->pos() != place.topLeft()) {
        m_panel->move(place.topLeft());
        if (m_revealed > before && m_panel->isVisible()) {
            // The X server keeps no pixels of the part that lay beyond the edge. Sent right
            // behind the move, the painted pixels of the columns that came on screen arrive
            // before anyone can see them empty, instead of after a round through the event
            // loop for the exposure.
            const QRect strip = m_settings.drawerEdge() == DrawerEdge::right
                ? QRect(before, 0, m_revealed - before, place.height())
                : QRect(full - m_revealed, 0, m_revealed - before, place.height());
            if (QBackingStore* store = m_panel->backingStore()) {
                store->flush(QRegion(strip), m_panel->windowHandle());
            }
        }
    }
    if (m_view && m_view->geometry() != QRect(QPoint(0, 0), place.size())) {
        m_view->setGeometry(QRect(QPoint(0, 0), place.size()));
    }
}

DrawerPanel* DrawerWindowController::ensurePanel()
{
    if (m_panel) {
        return m_panel;
    }
    auto* panel = new DrawerPanel;
    m_panel = panel;
    if (m_windowManager.hasCompositor()) {
        // Only a compositing desktop can show through the panel; elsewhere a translucent
        // window would be drawn black, so the panel stays opaque.
        panel->setAttribute(Qt::WA_TranslucentBackground, true);
    }
    panel->onEscape = [this] { close(); };

    m_view = new DrawerView(
        m_monitor, m_settings, *m_selectionResetSignal,
        [this](const ClipItem& clip) { pasteFromDrawer(clip); },
        [this] {
            if (m_onOpenSettings) {
                m_onOpenSettings();
            }
        },
        m_makeTranslator(), panel);
    connect(m_view, &DrawerView::keyboardWanted, this, &DrawerWindowController::focusPanel);
    applyReveal(0);

    m_slideTimer = new QTimer(this);
    m_slideTimer->setTimerType(Qt::PreciseTimer);
    m_slideTimer->setInterval(frameIntervalMs);
    connect(m_slideTimer, &QTimer::timeout, this, &DrawerWindowController::slideStep);
    return panel;
}

void DrawerWindowController::prepare()
{
    if (m_panel) {
        return;
    }
    ensurePanel();
    // The selection an opening starts from, so that the pane's preview of it is made now too.
    m_selectionResetSignal->setGeneration(m_selectionResetSignal->generation() + 1);
    // The window on the X server (unmapped until the first opening) and its backing store's
    // buffer, which the first paint would otherwise set up.
    m_panel->winId();
    if (QBackingStore* store = m_panel->backingStore()) {
        store->resize(m_panel->size());
        store->beginPaint(QRegion(m_panel->rect()));
        store->endPaint();
    }
    // One paint off screen polishes the styles, activates the layouts at the panel's size and
    // loads the fonts and glyphs, which every later paint reuses; the picture itself is dropped.
    const qreal ratio = m_panel->devicePixelRatioF();
    QImage scratch(m_view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    m_view->render(&scratch);
    // The first showing costs as much again: the window's first mapping, the widgets' first
    // show and a paint through the backing store in its own format, whose glyphs are cached
    // apart from the scratch picture's. Done once here, wholly beyond the screen edge where
    // nobody sees it, and hidden again.
    applyReveal(0);
    m_panel->show();
    m_panel->setAttribute(Qt::WA_Mapped, true);
    m_panel->repaint();
    m_panel->hide();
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
        stopSlide();
        runPendingCompletions();
    }
    panel->setWindowOpacity(1.0);
    const bool hidden = !panel->isVisible();
    if (hidden) {
        applyReveal(0);
    }
    // The slide's time runs from the request: painting the panel below is part of it, so the
    // drawer is fully in after the configured duration, not that plus the paint.
    applyFrame(true);
    if (hidden) {
        // Mapped beyond the edge at its full size and painted there, so that every frame of
        // the slide only brings painted pixels on screen. The panel is not exposed yet, so it
        // is marked as mapped for the paint to reach its backing store now.
        panel->show();
        panel->setAttribute(Qt::WA_Mapped, true);
        panel->repaint();
    }
    panel->raise();
    focusPanel();
    if (m_view) {
        m_view->focusSearchField();
    }
    installOutsideClickMonitor();
    if (hidden && isSliding()) {
        // The first frame goes on screen now, from the pixels just painted. Left to the slide's
        // timer it would wait behind what the opening posted (the layouts it invalidated and a
        // second paint of the whole panel), which the event loop handles before a timer: on the
        // first opening, which lays out the panel and the view again, that doubled its time.
        slideStep();
    }
}

void DrawerWindowController::focusPanel()
{
    if (!m_panel || !m_panel->isVisible()) {
        return;
    }
    // The window manager does not manage the panel, so it never hands it the keyboard; the
    // panel takes it itself.
    if (!m_windowManager.focusWindow(static_cast<quint32>(m_panel->winId()))) {
        m_panel->activateWindow();
        return;
    }
    // Hiding the panel ended it as the active window at once, but its window stays the focus
    // window until the focus-out the server sent for the unmapping has gone unanswered for a
    // moment. Shown again before that, the server's focus-in changes nothing in that view, and
    // the panel would never become active: no keyboard focus in the search field. The server
    // has just given the panel the keyboard, so it is the active window now.
    if (QGuiApplication::focusWindow() == m_panel->windowHandle()
        && QApplication::activeWindow() != m_panel) {
        QApplication::setActiveWindow(m_panel);
    }
}

void DrawerWindowController::watchFocusWindow(QWindow* window)
{
    disconnect(m_focusWindowHidden);
    if (!window || (m_panel && window == m_panel->windowHandle())) {
        return;
    }
    // A window of the program that had the keyboard goes (a preview window closed): the window
    // manager would hand the keyboard to a window it manages, never to the panel, so the open
    // drawer takes it as the program's next window. Taken before the window is unmapped, the
    // keyboard is no longer the closed window's, and the window manager leaves it where it is.
    m_focusWindowHidden = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && isShown() && !m_closing) {
            focusPanel();
        }
    });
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
    slideTo(0, [this] {
        if (!m_closing) {
            return;
        }
        m_closing = false;
        m_panel->hide();
        Q_EMIT hidden();
        runPendingCompletions();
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
    if (!animated) {
        stopSlide();
        applyReveal(full);
        return;
    }
    slideTo(full, [this] { Q_EMIT slideInFinished(); });
}

void DrawerWindowController::slideTo(int revealed, std::function<void()> finished)
{
    // A slide that is replaced never finishes; its successor's end is what counts.
    stopSlide();
    m_slideFrom = m_revealed;
    m_slideTo = revealed;
    m_slideDurationMs = DrawerGeometry::slideDurationMs(m_settings.drawerAnimationSpeed());
    m_slideFinished = std::move(finished);
    m_slideClock.start();
    m_slideTimer->start();
}

void DrawerWindowController::slideStep()
{
    const qreal progress
        = std::min<qreal>(1.0, m_slideClock.elapsed() / qreal(std::max(1, m_slideDurationMs)));
    // Moving from the first frame on, easing into its place.
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    applyReveal(m_slideFrom + qRound((m_slideTo - m_slideFrom) * curve.valueForProgress(progress)));
    if (progress >= 1.0) {
        m_slideTimer->stop();
        if (auto finished = std::exchange(m_slideFinished, {})) {
            finished();
        }
    }
}

void DrawerWindowController::stopSlide()
{
    if (m_slideTimer) {
        m_slideTimer->stop();
    }
    m_slideFinished = {};
}

bool DrawerWindowController::isSliding() const
{
    return m_slideTimer && m_slideTimer->isActive();
}

void DrawerWindowController::repositionForSettings()
{
    if (!m_panel) {
        return;
    }
    const int full = DrawerGeometry::width(m_settings.drawerWidth());
    if (isSliding()) {
        // Sliding already: the slide ends at the new place.
        if (!m_closing) {
            m_slideTo = full;
        }
        applyReveal(m_revealed);
        return;
    }
    applyReveal(m_panel->isVisible() ? full : 0);
}

void DrawerWindowController::rememberAppToRestoreAfterPaste()
{
    const std::optional<quint32> active = m_activeWindow.activeWindowId();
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
    if (m_pointerMonitor.start()) {
        m_outsideClickMonitorInstalled = true;
    }
}

void DrawerWindowController::removeOutsideClickMonitor()
{
    if (m_outsideClickMonitorInstalled) {
        m_pointerMonitor.stop();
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
    close([this, clip] {
        const std::optional<quint32> target = std::exchange(m_appToRestoreAfterPaste, {});
        activateThenPaste(target, clip);
    });
}

void DrawerWindowController::activateThenPaste(std::optional<quint32> window, const ClipItem& clip)
{
    if (!window || !m_activeWindow.activateWindow(*window)) {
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
    connect(poll, &QTimer::timeout, this, [this, poll, clock, window, clip] {
        const bool active = m_activeWindow.activeWindowId() == window;
        if (!active && clock->elapsed() < activationTimeoutMs) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (m_onPaste) {
            m_onPaste(clip);
        }
    });
    poll->start();
}
