#pragma once

#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerView.h"
#include "Models/ClipItem.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActiveWindow;
class ClipboardMonitorService;
class DrawerSelectionResetSignal;
class PointerMonitor;
class QTimer;
class QWindow;
class SettingsStore;
class SystemTranslator;
class WindowManager;

// Owns the drawer panel: creates it on first open, places it at the screen edge from the
// settings, slides it in and out, closes it on Escape, on a click outside the program's windows
// and before an auto-closing paste, and gives the keyboard back to the window that was active
// before the drawer opened so that the paste lands there.
class DrawerWindowController : public QObject
{
    Q_OBJECT

public:
    using PasteAction = std::function<void(const ClipItem&)>;

    // How long a paste waits for the window manager to confirm that the remembered window is
    // active again before it goes ahead anyway.
    static constexpr int activationTimeoutMs = 500;

    // Makes the preview pane's translator when the drawer is first built.
    using TranslatorFactory = std::function<std::unique_ptr<SystemTranslator>()>;

    // The desktop services are the application's; they outlive the controller.
    DrawerWindowController(ClipboardMonitorService& monitor, SettingsStore& settings,
        PasteAction onPaste, std::function<void()> onOpenSettings, ActiveWindow& activeWindow,
        PointerMonitor& pointerMonitor, WindowManager& windowManager,
        TranslatorFactory makeTranslator, QObject* parent = nullptr);
    ~DrawerWindowController() override;

    // Builds what the first opening would build (the panel and its view, the list and the
    // preview pane laid out at their size, the fonts and glyphs their paint needs), without
    // showing anything, so that the first opening takes no longer than the later ones. For the
    // idle time after start; nothing once the panel is made.
    void prepare();
    void open();
    // Closes the drawer when it is shown (also while it slides out), else opens it.
    void toggle();
    void close();

    // Shown: from open() until a close has slid the panel out.
    bool isShown() const;
    DrawerPanel* panel() const { return m_panel; }
    DrawerView* view() const { return m_view; }
    DrawerSelectionResetSignal& selectionResetSignal() { return *m_selectionResetSignal; }
    std::optional<quint32> rememberedWindow() const { return m_appToRestoreAfterPaste; }

    // The panel's frame for the current settings and screen.
    QRect frame(bool hidden) const;
    // How many pixels of the panel currently show (0 hidden, its width when fully in).
    int revealedWidth() const { return m_revealed; }
    // Shows that many pixels of the panel at once: one frame of the slide.
    void showSlideFrame(int revealed) { applyReveal(revealed); }
    // Gives the keyboard to the panel (after it was mapped, and whenever the drawer asks).
    void focusPanel();

Q_SIGNALS:
    // The panel finished sliding in, or slid out and was hidden.
    void slideInFinished();
    void hidden();

private:
    void close(std::function<void()> completion);
    DrawerPanel* ensurePanel();
    void applyFrame(bool animated);
    void rememberAppToRestoreAfterPaste();
    bool isOwnWindow(quint32 windowId) const;
    void installOutsideClickMonitor();
    void removeOutsideClickMonitor();
    void onPointerPressed(int button, QPoint screenPosition);
    void pasteFromDrawer(const ClipItem& clip);
    void activateThenPaste(std::optional<quint32> window, const ClipItem& clip);
    QRect availableArea() const;
    void applyReveal(int revealed);
    void slideTo(int revealed, std::function<void()> finished);
    void slideStep();
    void stopSlide();
    bool isSliding() const;
    void repositionForSettings();
    void runPendingCompletions();
    void watchFocusWindow(QWindow* window);

    ClipboardMonitorService& m_monitor;
    SettingsStore& m_settings;
    PasteAction m_onPaste;
    std::function<void()> m_onOpenSettings;
    std::unique_ptr<DrawerSelectionResetSignal> m_selectionResetSignal;
    ActiveWindow& m_activeWindow;
    PointerMonitor& m_pointerMonitor;
    WindowManager& m_windowManager;
    TranslatorFactory m_makeTranslator;

    QPointer<DrawerPanel> m_panel;
    QPointer<DrawerView> m_view;
    // The slide: its own clock, started with the request, so the panel is fully in after the
    // configured time however late the first frame comes; a timer at the display's rate.
    QTimer* m_slideTimer = nullptr;
    QElapsedTimer m_slideClock;
    int m_slideFrom = 0;
    int m_slideTo = 0;
    int m_slideDurationMs = 0;
    std::function<void()> m_slideFinished;
    int m_revealed = 0;
    bool m_closing = false;
    bool m_outsideClickMonitorInstalled = false;
    std::optional<quint32> m_appToRestoreAfterPaste;
    // Work waiting for the panel to be hidden; each entry runs exactly once.
    std::vector<std::function<void()>> m_pendingCompletions;
    // Another of the program's windows while it has the keyboard: when it goes, the open drawer
    // takes the keyboard back.
    QMetaObject::Connection m_focusWindowHidden;
};
