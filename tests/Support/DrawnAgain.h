#pragma once

#include "Support/PaintsOf.h"
#include "Support/RunUntil.h"

#include <QWidget>

// Asks `widget` to be drawn and waits until it has been. The window's new image is then on its
// way to the X server, and a grab, which the server answers after everything this connection
// sent before it, shows what the widget shows now: no pause "for the screen" is needed.
inline bool drawnAgain(QWidget* widget, int timeoutMs = 10000)
{
    bool drawn = false;
    const auto watch = paintsOf(widget, [&drawn] { drawn = true; });
    widget->update();
    // The backing store is flushed in the pass that paints; one more round lets out a flush
    // that the paint only queued.
    return runUntil([&drawn] { return drawn; }, timeoutMs) && handlePostedEvents(1);
}
