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

// The resident memory (VmRSS) of this process, or of the process pid; 0 where it cannot be read.
qint64 residentKiB(qint64 pid = 0);
