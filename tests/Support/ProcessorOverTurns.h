#pragma once

#include "Support/RunUntil.h"

#include <QtGlobal>

#include <sys/resource.h>

// The processor time, in milliseconds, that this whole process (every thread, user and system)
// spends while its event loop takes `turns` turns of runUntil (each waits up to 10 ms for events).
// The window is the program's own turns, not the clock's: a loaded machine stretches it but adds
// nothing to what an idle program spends in it, while work left running (a decoder, a thread
// spinning, a timer firing at once again and again) spends its time in every turn.
inline qint64 processorMsOverTurns(int turns)
{
    const auto spent = [] {
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    };
    const qint64 before = spent();
    int taken = 0;
    runUntil([&] { return taken++ >= turns; }, 24 * 3600 * 1000);
    return spent() - before;
}
