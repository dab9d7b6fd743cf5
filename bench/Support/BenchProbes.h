#pragma once

#include <QObject>

// What the benchmarks watch from inside the process: paints and resident memory.

// Notes when a widget it filters has been painted.
class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Spins the event loop until the watcher saw a paint, or ten seconds pass.
void waitForPaint(const PaintWatcher& watcher);

// The process's resident memory (VmRSS), 0 where it cannot be read.
qint64 residentKiB();
