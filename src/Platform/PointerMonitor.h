#pragma once

#include <QObject>
#include <QPoint>

// Watches mouse-button presses anywhere on the screen, in every application, while started.
// The windows of this program are not told apart: a caller that reacts to clicks elsewhere
// compares the position with its own windows.
class PointerMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PointerMonitor() override = default;

    // Begins reporting; false when the window system offers no way to watch. Starting a started
    // monitor keeps it running.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // A press of button (1 left, 2 middle, 3 right, 8 and up extra buttons; wheel steps are
    // never reported) at a position in screen coordinates, in device pixels.
    void buttonPressed(int button, QPoint screenPosition);
};
