#pragma once

#include "Platform/PointerMonitor.h"

#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>

// Button presses from XInput 2 raw events, selected on the root window. Raw events reach every
// client that asks, whatever window is under the pointer and whoever grabbed it, and do not
// disturb other applications the way a pointer grab would. The monitor keeps an X connection
// of its own, read through a socket notifier, so its selection never interferes with Qt's.
class X11PointerMonitor : public PointerMonitor
{
    Q_OBJECT

public:
    explicit X11PointerMonitor(QObject* parent = nullptr);
    ~X11PointerMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_connection != nullptr; }

private:
    void readEvents();
    void handleEvent(const xcb_generic_event_t* event);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    uint8_t m_xinputOpcode = 0;
    QPointer<QSocketNotifier> m_notifier;
};
