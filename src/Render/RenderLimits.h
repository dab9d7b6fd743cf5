#pragma once

#include <QStringList>
#include <QtGlobal>

// What one request to the renderer may cost before the renderer is killed: the time it may take
// on the wall clock and on the processor, the memory the renderer may map (fixed when it
// starts; renderers are kept apart by this limit), and the largest answer the program takes in.
struct RenderLimits
{
    int wallMs = 10000;
    int cpuSeconds = 10;
    qint64 addressSpaceBytes = 1024LL * 1024 * 1024;
    qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    // Folders the renderer may write in besides its private one (fixed when it starts, like the
    // memory limit; renderers are kept apart by them too).
    QStringList writableFolders;
    // Folders it may make local sockets in, nothing more (fixed when it starts, likewise).
    QStringList socketFolders;
};
