#include "Platform/ConfinedProcess.h"

#include "Platform/RendererSandbox.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Killed children whose end the kernel has not reported yet. QProcess's destructor would wait
// for the end of a child it still thinks runs, so each stays here until its finished() arrives.
// Reachable from here until then, so the leak checker does not count it at exit.
QList<QProcess*>& retired()
{
    static QList<QProcess*> processes;
    return processes;
}

void retire(std::unique_ptr<QProcess> process, std::shared_ptr<RendererSandbox> sandbox)
{
    QProcess* raw = process.release();
    raw->disconnect();
    retired().append(raw);
    // The private folder goes once nothing can write in it any more.
    QObject::connect(raw, &QProcess::finished, raw, [raw, sandbox]() mutable {
        sandbox.reset();
        retired().removeOne(raw);
        raw->deleteLater();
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

} // namespace

ConfinedProcess::ConfinedProcess(QObject* parent)
    : QObject(parent)
    , m_process(std::make_unique<QProcess>())
{
    m_process->setStandardErrorFile(QProcess::nullDevice());
}

ConfinedProcess::~ConfinedProcess()
{
    if (!isRunning())
        return;
    kill();
    retire(std::move(m_process), std::move(m_sandbox));
}

void ConfinedProcess::start(const QString& program, const QStringList& arguments, Limits limits)
{
    const pid_t parent = ::getpid();
    if (!limits.sandbox) {
        RendererSandbox::Options options;
        options.writableFolders = limits.writableFolders;
        options.program = program;
        m_sandbox = std::make_shared<RendererSandbox>(options);
        limits.sandbox = m_sandbox.get();
        QObject::connect(m_process.get(), &QProcess::finished, this, [this] { m_sandbox.reset(); });
    }
    m_process->setEnvironment(limits.sandbox->environmentList());
    // Runs in the child between fork and exec.
    m_process->setChildProcessModifier([limits, parent] { confineChild(limits, parent); });
    m_process->start(program, arguments);
    // Either side may make the group first; whichever comes second fails harmlessly.
    if (const qint64 pid = m_process->processId(); pid > 0)
        ::setpgid(pid_t(pid), pid_t(pid));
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
    killGroup(processId());
}

bool ConfinedProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ConfinedProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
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
