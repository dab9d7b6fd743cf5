#pragma once

#include <QString>

#include <optional>

// The application in front, as the window manager reports it.
struct ActiveApplication
{
    std::optional<QString> name; // display name (WM_CLASS class, e.g. "Firefox")
    std::optional<QString> identifier; // identifier (WM_CLASS instance or desktop-file id)
};

// Which window is active, and making a remembered window active again.
class ActiveWindow
{
public:
    virtual ~ActiveWindow() = default;

    // Both fields absent when no window manager says which window is active.
    virtual ActiveApplication activeApplication() const = 0;

    // The active top-level window (X window id), absent when none is known.
    virtual std::optional<quint32> activeWindowId() const = 0;

    // Asks the window manager to activate the window; false when the request could not be made.
    virtual bool activateWindow(quint32 windowId) = 0;
};
