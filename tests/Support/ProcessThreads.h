#pragma once

#include <QDir>
#include <QString>

#include <sys/syscall.h>
#include <unistd.h>

// The threads of a process as the kernel lists them (/proc/<pid>/task), for tests and
// benchmarks that must see a thread end rather than trust the object that owned it.
namespace ProcessThreads {

// Of the process pid, or of this one for 0; 0 when it is gone.
inline int count(qint64 pid = 0)
{
    const QString process = pid == 0 ? QStringLiteral("self") : QString::number(pid);
    return int(QDir(QStringLiteral("/proc/%1/task").arg(process))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// The calling thread's id as the kernel knows it.
inline qint64 currentId()
{
    return qint64(::syscall(SYS_gettid));
}

// Whether the thread with this id still runs in this process.
inline bool running(qint64 threadId)
{
    return QDir(QStringLiteral("/proc/self/task/%1").arg(threadId)).exists();
}

} // namespace ProcessThreads
