#pragma once

#include "Support/BuiltProgram.h"

#include <QObject>

class ClipboardMonitorService;
class QProcess;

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

// Spins the event loop until the monitor has published its whole list (a history longer than a
// page is read on off the GUI thread), or ten seconds pass.
void waitForWholeList(const ClipboardMonitorService& monitor);

// A field of /proc/<pid>/status in KiB (VmRSS, RssAnon), of this process for pid 0; 0 where it
// cannot be read.
qint64 statusKiB(const QByteArray& field, qint64 pid = 0);

// The resident memory (VmRSS) of this process, or of the process pid; 0 where it cannot be read.
inline qint64 residentKiB(qint64 pid = 0)
{
    return statusKiB("VmRSS", pid);
}

// Starts the built program on the data folder, without waiting for it to start.
void startProgram(QProcess& process, const QString& dataDirectory);
