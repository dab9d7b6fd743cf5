#pragma once

#include "Platform/WindowManager.h"

#include <xcb/xcb.h>

// The window system questions on Qt's own X connection: the compositing manager is whoever
// owns the _NET_WM_CM_S<screen> selection, and the keyboard is set with SetInputFocus.
class X11WindowManager : public WindowManager
{
public:
    // Without an X connection (not on X11) nothing is viewable and nothing composites.
    X11WindowManager();

    bool hasCompositor() const override;
    bool isViewable(quint32 windowId) const override;
    bool focusWindow(quint32 windowId) override;
    std::optional<quint32> focusedWindow() const override;

private:
    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
};
