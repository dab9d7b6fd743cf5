/*
 * Measures a process and the renderer children it started, from /proc. of() finds the children
 * with rendererChildren(), which scans /proc for processes whose parent is pid and whose
 * executable is named vellisent-render, then reads each with read() and sums their Pss and private
 * memory. A file that cannot be opened gives a zero reading, so a child that ends between the scan
 * and the read adds nothing but is still counted. report() and reportPrivate() turn the KiB
 * figures into MiB counters on a benchmark state.
 */
#include "Support/RendererMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {

// The value of one "Name:   1234 kB" line of smaps_rollup.
qint64 fieldKiB(const QByteArray& line, const QByteArray& name)
{
    // -1 tells "not this field" apart from a field of 0 kB; matching name with its colon keeps
    // "Pss" from taking the "Pss_Anon:" line.
    if (!line.startsWith(name + ':'))
        return -1;
    // For "Private_Dirty:   2048 kB" this gives 2048.
    return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
}

qint64 parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (comm) state ppid ...: comm may hold spaces and parentheses, so split after the last.
    const QByteArray text = stat.readAll();
    // For "123 (a) b) S 1 …", skipping past the last ')' and its space leaves "S 1 …", so the
    // parent id is field 1.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

} // namespace

RendererMemory RendererMemory::of(qint64 pid)
{
    // A pid of 0 measures this process.
    const qint64 self = pid ? pid : QCoreApplication::applicationPid();
    RendererMemory memory;
    memory.m_program = read(self);
    for (const qint64 child : rendererChildren(self)) {
        const Reading reading = read(child);
        memory.m_renderers.pssKiB += reading.pssKiB;
        memory.m_renderers.privateKiB += reading.privateKiB;
        ++memory.m_rendererCount;
    }
    return memory;
}

QList<qint64> RendererMemory::rendererChildren(qint64 pid)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        // Non-numeric entries such as "self" are skipped, and only direct children of pid are
        // kept.
        if (!number || parentOf(entry) != pid)
            continue;
        // The executable, not the name it goes by: a renderer keeps the program's file.
        const QString program
            = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        // Only the file name of the link target is compared, so the renderer is found wherever it
        // is installed.
        if (QFileInfo(program).fileName() == QLatin1String("vellisent-render"))
            children << candidate;
    }
    return children;
}

RendererMemory::Reading RendererMemory::read(qint64 pid)
{
    Reading reading;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return reading;
    // Pss is taken from its own line, while private memory is Private_Clean plus Private_Dirty.
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (const qint64 pss = fieldKiB(line, "Pss"); pss >= 0)
            reading.pssKiB = pss;
        else if (const qint64 clean = fieldKiB(line, "Private_Clean"); clean >= 0)
            reading.privateKiB += clean;
        else if (const qint64 dirty = fieldKiB(line, "Private_Dirty"); dirty >= 0)
            reading.privateKiB += dirty;
    }
    return reading;
}

void RendererMemory::report(benchmark::State& state, const std::string& name) const
{
    // KiB to MiB; for example, 51200 KiB reports as 50.
    state.counters[name + "_program_pss_MiB"] = double(m_program.pssKiB) / 1024.0;
    state.counters[name + "_renderers_pss_MiB"] = double(m_renderers.pssKiB) / 1024.0;
    state.counters[name + "_renderers_private_MiB"] = double(m_renderers.privateKiB) / 1024.0;
    state.counters[name + "_total_pss_MiB"] = double(totalPssKiB()) / 1024.0;
    // Reported as a counter, so the number of renderers running at the reading shows beside the
    // sizes.
    state.counters[name + "_renderers"] = double(m_rendererCount);
}

void RendererMemory::reportPrivate(benchmark::State& state, const std::string& name) const
{
    state.counters[name + "_program_private_MiB"] = double(m_program.privateKiB) / 1024.0;
    state.counters[name + "_renderers_private_MiB"] = double(m_renderers.privateKiB) / 1024.0;
    // The program's private memory plus the renderers', which share no pages in this figure.
    state.counters[name + "_total_private_MiB"]
        = double(m_program.privateKiB + m_renderers.privateKiB) / 1024.0;
}
