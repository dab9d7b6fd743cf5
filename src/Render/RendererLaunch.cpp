#include "Render/RendererLaunch.h"

#include "Platform/ConfinedProcess.h"
#include "Platform/RendererSandbox.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RendererLaunch {

Launched start(qint64 addressSpace, const QStringList& folders, const QString& program)
{
    Launched launched;
    RendererSandbox::Options options;
    // The pool's key names both kinds of folder (folderKey).
    for (const QString& folder : folders) {
        if (folder.startsWith(socketMark))
            options.socketFolders.append(folder.mid(socketMark.size()));
        else
            options.writableFolders.append(folder);
    }
    options.program = program;
    // It starts LibreOffice; its PID namespace ends whatever it starts with it.
    options.mayStartProcesses = true;
    auto sandbox = std::make_shared<RendererSandbox>(options);
    const QByteArray path = QFile::encodeName(program);
    int input[2] = { -1, -1 };
    int output[2] = { -1, -1 };
    int exec[2] = { -1, -1 };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return launched;
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(exec, O_CLOEXEC) != 0 || nothing < 0) {
        for (int fd : { input[0], input[1], output[0], output[1], exec[0], exec[1], nothing })
            if (fd >= 0)
                ::close(fd);
        return launched;
    }
    ConfinedProcess::Limits limits;
    limits.addressSpaceBytes = addressSpace;
    limits.parentDeathSignal = SIGTERM;
    limits.sandbox = sandbox.get();
    const pid_t parent = ::getpid();
    char* const arguments[] = { const_cast<char*>(path.constData()), nullptr };
    const pid_t pid = sandbox->forkIntoNamespaces();
    if (pid == 0) {
        // The child, until exec: async-signal-safe calls only.
        ::dup2(input[1], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : { SIGPIPE, SIGTERM, SIGINT, SIGXCPU, SIGHUP })
            ::signal(signal, SIG_DFL);
        ConfinedProcess::confineChild(limits, parent);
        ::execve(path.constData(), arguments, sandbox->environment());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(exec[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(input[1]);
    ::close(output[1]);
    ::close(exec[1]);
    ::close(nothing);
    if (pid < 0) {
        ::close(input[0]);
        ::close(output[0]);
        ::close(exec[0]);
        return launched;
    }
    launched.pid = pid;
    launched.sandbox = sandbox;
    ::setpgid(pid, pid);
    // The exec's outcome: the pipe closes at a good exec, or carries the error of a bad one.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(exec[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(exec[0]);
    if (got > 0) {
        ::close(input[0]);
        ::close(output[0]);
        launched.startedAtAll = false;
        return launched;
    }
    ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // A picture is megabytes; a larger pipe lets it come in fewer reads.
    ::fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    PooledRenderer child;
    child.pid = pid;
    child.input = input[0];
    child.output = output[0];
    child.addressSpace = addressSpace;
    child.writableFolders = folders;
    child.program = program;
    launched.renderer = child;
    return launched;
}

} // namespace RendererLaunch
