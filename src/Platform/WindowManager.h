#pragma once

#include <QtGlobal>

#include <optional>

// What the program asks of the window system about its own top-level windows beyond what the
// toolkit offers: whether windows can be see-through, whether one is on screen, and the
// keyboard for a window the window manager does not manage (the drawer places itself).
class WindowManager
{
public:
    virtual ~WindowManager() = default;

    // True while a compositing manager runs; only then can a window show what lies behind it.
    virtual bool hasCompositor() const = 0;

    // True while the X server shows the window (it and all its ancestors mapped).
    virtual bool isViewable(quint32 windowId) const = 0;

    // Gives the keyboard to the window at once. A window manager hands the keyboard only to
    // windows it manages, so a window that places itself asks here; false when the request
    // could not be made (no such window, not viewable).
    virtual bool focusWindow(quint32 windowId) = 0;

    // The window that has the keyboard, absent when none does.
    virtual std::optional<quint32> focusedWindow() const = 0;
};
