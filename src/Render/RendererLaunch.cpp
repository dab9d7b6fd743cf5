/*
 * Starts one confined renderer for the pool. The pool's key is split into the sandbox's writable
 * and socket-only folders, and the program is spawned under that sandbox and an address-space
 * limit. The result is reported in stages: nothing forked, then a process to reap, then a running
 * renderer with its pipes.
 */
#include "Render/RendererLaunch.h"

#include "Platform/ConfinedProcess.h"
#include "Platform/RendererSandbox.h"

#include <csignal>

namespace RendererLaunch {

Launched start(qint64 addressSpace, const QStringList& folders, const QString& program)
{
    Launched launched;
    RendererSandbox::Options options;
    // The pool's key names both kinds of folder (folderKey).
    for (const QString& folder : folders) {
        // A key entry with the mark loses the mark and becomes a socket folder; every other entry
        // is writable.
        if (folder.startsWith(socketMark))
            options.socketFolders.append(folder.mid(socketMark.size()));
        else
            options.writableFolders.append(folder);
    }
    options.program = program;
    // It starts LibreOffice; its PID namespace ends whatever it starts with it.
    options.mayStartProcesses = true;
    auto sandbox = std::make_shared<RendererSandbox>(options);
    ConfinedProcess::Limits limits;
    limits.addressSpaceBytes = addressSpace;
    limits.parentDeathSignal = SIGTERM;
    limits.sandbox = sandbox.get();
    const ConfinedProcess::Spawned spawned = ConfinedProcess::spawn(program, {}, limits);
    // Nothing was forked: pid stays 0, and the sandbox is released when this returns.
    if (spawned.pid <= 0)
        return launched;
    launched.pid = spawned.pid;
    launched.sandbox = sandbox;
    launched.startedAtAll = spawned.startedAtAll;
    // Forked but without pipes: the caller still gets the pid and the sandbox so it can reap the
    // process, but no renderer.
    if (spawned.input < 0)
        return launched;
    PooledRenderer child;
    child.pid = spawned.pid;
    child.input = spawned.input;
    child.output = spawned.output;
    child.addressSpace = addressSpace;
    // The key is kept whole, socket marks included.
    child.writableFolders = folders;
    child.program = program;
    launched.renderer = child;
    return launched;
}

} // namespace RendererLaunch
