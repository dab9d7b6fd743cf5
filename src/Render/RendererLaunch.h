#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

class RendererSandbox;

// One renderer of the pool (ConfinedRenderer), as it was started.
struct PooledRenderer
{
    pid_t pid = 0;
    // The renderer's standard input (a socket, so a write to a dead renderer raises no SIGPIPE)
    // and its standard output.
    int input = -1;
    int output = -1;
    qint64 addressSpace = 0;
    QStringList writableFolders;
    // The program it runs: a test that names another renderer gets a renderer of that one.
    QString program;
    std::chrono::steady_clock::time_point idleSince;
    // The processor limit of its current request, in seconds of its whole life.
    long long cpuLimit = 0;
};

// Starting one renderer of the pool the way every renderer starts (ConfinedProcess::spawn):
// forked into namespaces of its own, confined in a sandbox of its own (Platform/RendererSandbox)
// and exec'd, with its standard input and output for the pool to speak over and its standard
// error on /dev/null. Called on the pool's launcher thread alone: the renderer's parent-death
// signal is tied to the thread that forked it.
namespace RendererLaunch {

// The mark that makes a folder of the pool's key one the renderer may only make sockets in.
inline const QString socketMark = QStringLiteral("socket:");

// The folders a renderer may change, as one key the pool keeps renderers apart by.
inline QStringList folderKey(const QStringList& writable, const QStringList& sockets)
{
    QStringList key = writable;
    for (const QString& folder : sockets)
        key.append(socketMark + folder);
    return key;
}

struct Launched
{
    // The renderer, when it runs.
    std::optional<PooledRenderer> renderer;
    // The process forked, running or failed at its exec (to be reaped either way); 0 when none.
    pid_t pid = 0;
    // Its sandbox, kept until the process is reaped: its private folder goes with it.
    std::shared_ptr<RendererSandbox> sandbox;
    // False when the program could not be run at all (missing, not executable).
    bool startedAtAll = true;
};

// folders are the pool's key (folderKey).
Launched start(qint64 addressSpace, const QStringList& folders, const QString& program);

} // namespace RendererLaunch
