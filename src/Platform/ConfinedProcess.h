#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <memory>

class RendererSandbox;
#include <sys/types.h>

// A child program that reads untrusted input: it runs in a process group of its own under an
// address-space limit, inherits none of the program's descriptors but its three pipes, cannot
// gain privileges, dies with the program (parent-death signal), never writes a core file, and
// is killed with its whole group on kill() or when this object goes; and it runs in a
// RendererSandbox of its own, whose private folder goes once the child has ended. Nothing here
// ever waits for
// the child: a killed child is reaped in the background when the kernel lets it go, so the GUI
// thread and the quit never stand still for it.
class ConfinedProcess : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        // RLIMIT_AS of the child; 0 leaves the limit as inherited.
        qint64 addressSpaceBytes = 0;
        // Sent to the child when the thread that started it ends (the program died). The
        // renderer takes SIGTERM and kills its own group with it, so what it supervises goes too.
        int parentDeathSignal = SIGKILL;
        // A descriptor of the program's (a file to decode, opened here) that the child gets as
        // descriptor 3, so that it never has to open the file by its path; -1 hands none.
        int handedDescriptor = -1;
        // Folders besides its private one that the child may write in.
        QStringList writableFolders;
        // The sandbox the child enters last; start() makes one when none is given.
        const RendererSandbox* sandbox = nullptr;
    };

    // The descriptor a child finds Limits::handedDescriptor at.
    static constexpr int handedDescriptorNumber = 3;

    // The confinement above, applied in a child between fork and exec (only async-signal-safe
    // calls): its own process group, the parent-death signal (the child ends itself at once
    // when parent is no longer its parent), no new privileges, no core file, the address-space
    // limit, the handed descriptor moved to 3, every other descriptor above 2 closed at exec,
    // and then the sandbox. Shared by every way the program starts a child that reads outside
    // data.
    static void confineChild(const Limits& limits, pid_t parent);

    explicit ConfinedProcess(QObject* parent = nullptr);
    // Kills the child's group if it still runs.
    ~ConfinedProcess() override;

    // The child's pipes and signals: write to its input, read its output, learn of its end. Its
    // standard error is discarded.
    QProcess& process() { return *m_process; }
    const QProcess& process() const { return *m_process; }

    void start(const QString& program, const QStringList& arguments, Limits limits);
    // SIGKILL to the child's whole group; the process's finished() follows.
    void kill();
    bool isRunning() const;
    qint64 processId() const;

    // The processor time (user and system) a process has used so far, in milliseconds, read
    // from /proc; -1 when it cannot be read (the process is gone).
    static qint64 processorMsOf(qint64 pid);

private:
    std::unique_ptr<QProcess> m_process;
    std::shared_ptr<RendererSandbox> m_sandbox;
};
