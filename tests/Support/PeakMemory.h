#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The high-water mark of a process's resident memory, which the kernel keeps and lets the
// process's owner reset: what one stretch of work cost at its peak, however briefly.
namespace peakmemory {

inline QString procFile(qint64 pid, const char* name)
{
    return (pid > 0 ? QStringLiteral("/proc/%1/").arg(pid) : QStringLiteral("/proc/self/"))
        + QLatin1String(name);
}

// A field of /proc/<pid>/status in KiB (VmHWM, VmRSS); -1 when it cannot be read.
inline qint64 statusKiB(const QByteArray& field, qint64 pid = 0)
{
    QFile status(procFile(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts a new stretch: the high-water mark drops to what is resident now.
inline bool reset(qint64 pid = 0)
{
    QFile clear(procFile(pid, "clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

inline qint64 peakKiB(qint64 pid = 0)
{
    return statusKiB("VmHWM", pid);
}

inline qint64 residentKiB(qint64 pid = 0)
{
    return statusKiB("VmRSS", pid);
}

} // namespace peakmemory
