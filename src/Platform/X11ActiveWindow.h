#pragma once

#include "Platform/ActiveWindow.h"

#include <xcb/xcb_ewmh.h>

// The active window as the window manager announces it (_NET_ACTIVE_WINDOW on the root), the
// application behind it from its WM_CLASS, and activation through the window manager.
class X11ActiveWindow : public ActiveWindow
{
public:
    // On Qt's own X connection; without one (not on X11) nothing is ever active.
    X11ActiveWindow();
    ~X11ActiveWindow() override;

    X11ActiveWindow(const X11ActiveWindow&) = delete;
    X11ActiveWindow& operator=(const X11ActiveWindow&) = delete;

    ActiveApplication activeApplication() const override;
    std::optional<quint32> activeWindowId() const override;

    // Sends the window manager a _NET_ACTIVE_WINDOW request for the window, announced as coming
    // from a pager (source indication 2) so focus-stealing prevention lets it through. The
    // window manager decides; true only means the request was delivered.
    bool activateWindow(quint32 windowId) override;

    // WM_CLASS of any window: name = class, identifier = instance; empty fields absent.
    ActiveApplication applicationOfWindow(quint32 windowId) const;
    // The same on any connection; nothing when the window has no WM_CLASS.
    static std::optional<ActiveApplication> windowClassOf(
        xcb_connection_t* connection, quint32 windowId);

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh {};
    bool m_ewmhReady = false;
    int m_screenNumber = 0;
};
