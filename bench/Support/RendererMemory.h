#pragma once

#include <QList>
#include <QtGlobal>

#include <string>

namespace benchmark {
class State;
}

// The memory of a process and of the renderer children it started: the decoding of pictures,
// PDFs and rich text runs in vellisent-render processes of their own, which a reading of the
// process alone leaves out. Proportional set size (Pss) and private memory, from each
// process's /proc/<pid>/smaps_rollup, so that pages the renderers share are not counted twice.
class RendererMemory
{
public:
    struct Reading
    {
        qint64 pssKiB = 0;
        qint64 privateKiB = 0;
    };

    // Reads the process pid (this process for 0) and its renderer children now.
    static RendererMemory of(qint64 pid = 0);

    const Reading& program() const { return m_program; }
    const Reading& renderers() const { return m_renderers; }
    int rendererCount() const { return m_rendererCount; }
    qint64 totalPssKiB() const { return m_program.pssKiB + m_renderers.pssKiB; }

    // Sets <name>_program_pss_MiB, <name>_renderers_pss_MiB, <name>_renderers_private_MiB,
    // <name>_total_pss_MiB and <name>_renderers (how many were running) on the state.
    void report(benchmark::State& state, const std::string& name) const;
    // Sets <name>_program_private_MiB, <name>_renderers_private_MiB and
    // <name>_total_private_MiB (the two summed) on the state.
    void reportPrivate(benchmark::State& state, const std::string& name) const;

    // The children of pid that run the renderer program.
    static QList<qint64> rendererChildren(qint64 pid);
    // A process's Pss and private memory; zero where it cannot be read (it has ended).
    static Reading read(qint64 pid);

private:
    Reading m_program;
    Reading m_renderers;
    int m_rendererCount = 0;
};
