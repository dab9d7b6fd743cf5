#include "Platform/ConfinedProcess.h"

#include "Platform/RendererSandbox.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

int pidfdOf(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Reaps the child behind a pidfd without waiting: 1 when it has ended (and is gone), 0 while it
// runs, -1 when it cannot be waited for at all.
int reapIfEnded(int pidfd)
{
    siginfo_t info {};
    if (::waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | WNOHANG) != 0)
        return errno == EINTR ? 0 : -1;
    return info.si_pid != 0 ? 1 : 0;
}

// Killed children whose end the kernel has not reported yet, each watched until it comes.
// Reachable from here until then, so the leak checker does not count them at exit.
QList<QSocketNotifier*>& retired()
{
    static QList<QSocketNotifier*> notifiers;
    return notifiers;
}

void retire(int pidfd, std::shared_ptr<RendererSandbox> sandbox)
{
    auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read);
    retired().append(notifier);
    // The private folder goes once nothing can write in it any more.
    QObject::connect(
        notifier, &QSocketNotifier::activated, notifier, [notifier, pidfd, sandbox]() mutable {
            if (reapIfEnded(pidfd) == 0)
                return;
            notifier->setEnabled(false);
            ::close(pidfd);
            sandbox.reset();
            retired().removeOne(notifier);
            notifier->deleteLater();
        });
}

void killGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    // The group as well as the child itself: the child may not have made its group yet.
    ::kill(-pid_t(pid), SIGKILL);
    ::kill(pid_t(pid), SIGKILL);
}

void closeAll(std::initializer_list<int> descriptors)
{
    for (const int fd : descriptors)
        if (fd >= 0)
            ::close(fd);
}

} // namespace

ConfinedProcess::Spawned ConfinedProcess::spawn(
    const QString& program, const QStringList& arguments, const Limits& limits)
{
    Spawned spawned;
    const QByteArray path = QFile::encodeName(program);
    // Everything the child needs is made here: after the fork it may only make system calls.
    QList<QByteArray> encoded { path };
    for (const QString& argument : arguments)
        encoded.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int input[2] = { -1, -1 };
    int output[2] = { -1, -1 };
    int exec[2] = { -1, -1 };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return spawned;
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(exec, O_CLOEXEC) != 0 || nothing < 0) {
        closeAll({ input[0], input[1], output[0], output[1], exec[0], exec[1], nothing });
        return spawned;
    }
    const pid_t parent = ::getpid();
    char* const* environment = limits.sandbox ? limits.sandbox->environment() : environ;
    const pid_t pid = limits.sandbox ? limits.sandbox->forkIntoNamespaces() : ::fork();
    if (pid == 0) {
        // The child, until exec: async-signal-safe calls only.
        ::dup2(input[1], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : { SIGPIPE, SIGTERM, SIGINT, SIGXCPU, SIGHUP, SIGCHLD })
            ::signal(signal, SIG_DFL);
        confineChild(limits, parent);
        ::execve(path.constData(), argv.data(), environment);
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(exec[1], &error, sizeof error);
        ::_exit(127);
    }
    closeAll({ input[1], output[1], exec[1], nothing });
    if (pid < 0) {
        closeAll({ input[0], output[0], exec[0] });
        return spawned;
    }
    spawned.pid = pid;
    // Either side may make the group first; whichever comes second fails harmlessly.
    ::setpgid(pid, pid);
    // The exec's outcome: the pipe closes at a good exec, or carries the error of a bad one.
    int error = 0;
    ssize_t got;
    do {
        got = ::read(exec[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(exec[0]);
    if (got > 0) {
        closeAll({ input[0], output[0] });
        spawned.startedAtAll = false;
        return spawned;
    }
    ::fcntl(input[0], F_SETFL, ::fcntl(input[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
    // A picture is megabytes; a larger pipe lets it come in fewer reads.
    ::fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
    spawned.input = input[0];
    spawned.output = output[0];
    return spawned;
}

ConfinedProcess::ConfinedProcess(QObject* parent)
    : QObject(parent)
{ }

ConfinedProcess::~ConfinedProcess()
{
    closePipes();
    if (m_running)
        kill();
    if (m_pidfd < 0)
        return;
    delete m_ended;
    retire(m_pidfd, std::move(m_sandbox));
}

void ConfinedProcess::start(const QString& program, const QStringList& arguments, Limits limits)
{
    if (!limits.sandbox) {
        RendererSandbox::Options options;
        options.writableFolders = limits.writableFolders;
        options.program = program;
        m_sandbox = std::make_shared<RendererSandbox>(options);
        limits.sandbox = m_sandbox.get();
    }
    const Spawned spawned = spawn(program, arguments, limits);
    m_pid = spawned.pid;
    if (m_pid > 0) {
        m_pidfd = pidfdOf(m_pid);
        if (m_pidfd >= 0) {
            m_ended = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
            connect(m_ended, &QSocketNotifier::activated, this, &ConfinedProcess::reap);
        }
    }
    if (spawned.input < 0) {
        // A child that failed at its exec is reaped all the same; its end is no news.
        if (m_pid > 0 && m_pidfd < 0)
            killGroup(m_pid);
        m_pid = 0;
        Q_EMIT failedToStart();
        return;
    }
    m_running = true;
    m_input = spawned.input;
    m_output = spawned.output;
    m_readable = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_readable, &QSocketNotifier::activated, this, &ConfinedProcess::outputReady);
    m_writable = new QSocketNotifier(m_input, QSocketNotifier::Write, this);
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, &ConfinedProcess::flush);
}

void ConfinedProcess::write(const QByteArray& bytes)
{
    if (m_input < 0)
        return;
    m_pending.append(bytes);
    flush();
}

void ConfinedProcess::flush()
{
    while (!m_pending.isEmpty()) {
        const ssize_t sent
            = ::send(m_input, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            m_pending.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writable->setEnabled(true);
            return;
        }
        // The child no longer reads: its end follows.
        m_pending.clear();
    }
    m_writable->setEnabled(false);
}

qint64 ConfinedProcess::read(std::span<char> room)
{
    if (m_output < 0)
        return -1;
    for (;;) {
        const ssize_t got = ::read(m_output, room.data(), room.size());
        if (got > 0)
            return got;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // Its end of the pipe closed: nothing more will come, and the child's end follows.
        m_readable->setEnabled(false);
        return got == 0 ? 0 : -1;
    }
}

void ConfinedProcess::reap()
{
    if (reapIfEnded(m_pidfd) == 0)
        return;
    m_ended->setEnabled(false);
    m_ended->deleteLater();
    m_ended = nullptr;
    ::close(m_pidfd);
    m_pidfd = -1;
    m_sandbox.reset();
    if (!m_running)
        return;
    m_running = false;
    // What it wrote before it went is still in the pipe; the reader may let this object go.
    const QPointer<ConfinedProcess> alive(this);
    Q_EMIT outputReady();
    if (!alive)
        return;
    closePipes();
    Q_EMIT finished();
}

void ConfinedProcess::closePipes()
{
    delete m_readable;
    m_readable = nullptr;
    delete m_writable;
    m_writable = nullptr;
    closeAll({ m_input, m_output });
    m_input = -1;
    m_output = -1;
    m_pending.clear();
}

void ConfinedProcess::confineChild(const Limits& limits, pid_t parent)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, limits.parentDeathSignal);
    // The program may have gone between the fork and the line above. (In a PID namespace of its
    // own the child sees no parent at all; its input's end tells it instead.)
    if (::getppid() != parent && !RendererSandbox::childInNewPidNamespace())
        ::_exit(127);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // The program's own descriptors (the X connection, the history file) stay with it: they
    // close at exec, the child's pipes 0-2 aside.
    unsigned firstClosed = handedDescriptorNumber;
    if (limits.handedDescriptor >= 0) {
        if (limits.handedDescriptor != handedDescriptorNumber
            && ::dup2(limits.handedDescriptor, handedDescriptorNumber) < 0)
            ::_exit(127);
        // dup2 clears close-on-exec on the copy, but not on a descriptor that already was 3.
        ::fcntl(handedDescriptorNumber, F_SETFD, 0);
        firstClosed = handedDescriptorNumber + 1;
    }
    if (::close_range(firstClosed, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = int(firstClosed); fd < 4096; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (limits.addressSpaceBytes > 0) {
        const rlimit space { rlim_t(limits.addressSpaceBytes), rlim_t(limits.addressSpaceBytes) };
        ::setrlimit(RLIMIT_AS, &space);
    }
    if (limits.sandbox && !limits.sandbox->enterInChild())
        ::_exit(127);
}

void ConfinedProcess::kill()
{
    if (m_running)
        killGroup(m_pid);
}

bool ConfinedProcess::isRunning() const
{
    return m_running;
}

qint64 ConfinedProcess::processId() const
{
    return m_running ? m_pid : 0;
}

qint64 ConfinedProcess::processorMsOf(qint64 pid)
{
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (comm) state ... utime stime: the name may hold anything, so count after its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (perSecond <= 0)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / perSecond;
}
