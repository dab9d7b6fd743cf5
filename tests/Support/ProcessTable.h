#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <unistd.h>

// Looks at the machine's processes through /proc, for tests that must see what a child left
// running. Zombies do not count: they run nothing, and one whose parent is not this test waits
// for whatever reaps orphans here.
namespace ProcessTable {

// The fields after the name in /proc/<pid>/stat (state, ppid, pgrp, ...), or none when the
// process is gone.
inline QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // pid (comm) state ...: the name may hold anything, so read after its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : line.mid(close + 2).split(' ');
}

inline QList<qint64> allPids()
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            pids.append(pid);
    }
    return pids;
}

// The files mapped into a process whose line in /proc/<pid>/maps matches pattern, each once;
// none when its map cannot be read.
inline std::optional<QStringList> mappedFiles(qint64 pid, const QRegularExpression& pattern)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (QString::fromUtf8(line).contains(pattern))
            files.append(QString::fromUtf8(line.split(' ').last()));
    files.removeDuplicates();
    return files;
}

inline bool isLiving(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return !fields.isEmpty() && fields.first() != "Z";
}

// Whether any living process is still in the group.
inline bool groupAlive(qint64 group)
{
    for (const qint64 pid : allPids()) {
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            return true;
    }
    return false;
}

// The process group of a living process; 0 when it is gone.
inline qint64 groupOf(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 2 ? fields.at(2).toLongLong() : 0;
}

// The living processes whose command line holds text (a folder only they were given, say).
inline QList<qint64> mentioning(const QString& text)
{
    const QByteArray needle = QFile::encodeName(text);
    QList<qint64> found;
    for (const qint64 pid : allPids()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle)
            && isLiving(pid))
            found.append(pid);
    }
    return found;
}

// The processor time a process has used so far (user and system), in milliseconds; -1 when it
// is gone.
inline qint64 cpuMs(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The soft address-space limit of a process in bytes (from /proc/<pid>/limits): 0 when it is
// unlimited, -1 when the process is gone.
inline qint64 addressSpaceLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max address space")) {
            const QList<QByteArray> words = line.mid(17).simplified().split(' ');
            bool number = false;
            const qint64 soft = words.value(0).toLongLong(&number);
            return number ? soft : 0;
        }
    return -1;
}

} // namespace ProcessTable
