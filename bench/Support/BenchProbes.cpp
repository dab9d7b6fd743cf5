/*
 * Helpers the benchmarks poll from inside the process: an event filter that raises a flag on a
 * paint, event-loop spins bounded by a ten-second deadline, reads of fields in /proc status files,
 * and a launch of the built program on a given data folder.
 */
#include "Support/BenchProbes.h"

#include "Services/Clipboard/ClipboardMonitorService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        painted = true;
    }
    // The event is passed on (the base filter returns false), so the widget still paints.
    return QObject::eventFilter(watched, event);
}

void waitForPaint(const PaintWatcher& watcher)
{
    const QDeadlineTimer deadline(10000);
    // Spins in 5 ms slices; after ten seconds it returns without saying whether the paint came.
    while (!watcher.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void waitForWholeList(const ClipboardMonitorService& monitor)
{
    const QDeadlineTimer deadline(10000);
    while (!monitor.clipsComplete() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

qint64 statusKiB(const QByteArray& field, qint64 pid)
{
    // A pid of 0 reads this process.
    QFile status(
        pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            // For "VmRSS:   123456 kB", the text after the prefix trims to "123456 kB" and its
            // first word gives 123456.
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

void startProgram(QProcess& process, const QString& dataDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program finds its data folder through this variable, added to the inherited environment.
    environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), dataDirectory);
    process.setProcessEnvironment(environment);
    process.start(builtProgramPath(), {});
}
