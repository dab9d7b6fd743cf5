#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <csignal>
#include <memory>
#include <span>

class QSocketNotifier;
class RendererSandbox;
#include <sys/types.h>

// A child program that reads untrusted input: it runs in a process group of its own under an
// address-space limit, inherits none of the program's descriptors but its pipes (and the handed
// one), cannot gain privileges, dies with the program (parent-death signal), never writes a core
// file, and is killed with its whole group on kill() or when this object goes; and it runs in a
// RendererSandbox of its own, forked into its namespaces (PID 1 of its own, so whatever it starts
// ends with it), whose private folder goes once the child has ended. Nothing here ever waits for
// the child: its pipes and its end (a pidfd) are watched on the event loop, and a killed child is
// reaped in the background when the kernel lets it go, so the GUI thread and the quit never stand
// still for it.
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
    // and then the sandbox.
    static void confineChild(const Limits& limits, pid_t parent);

    // A child as spawn() left it.
    struct Spawned
    {
        // The process forked, running or failed at its exec (to be reaped either way); 0 when
        // none.
        pid_t pid = 0;
        // Its standard input (a socket, so a write to a dead child raises no SIGPIPE) and its
        // standard output, both non-blocking; -1 when it does not run.
        int input = -1;
        int output = -1;
        // False when the program could not be run at all (missing, not executable).
        bool startedAtAll = true;
    };

    // The one way the program starts a child that reads outside data: forked into the
    // sandbox's namespaces, confined (confineChild, with limits.sandbox) and exec'd, its standard
    // error on /dev/null. Waits only for the exec, which the child reaches without any help.
    // The parent-death signal is tied to the calling thread.
    static Spawned spawn(
        const QString& program, const QStringList& arguments, const Limits& limits);

    explicit ConfinedProcess(QObject* parent = nullptr);
    // Kills the child's group if it still runs.
    ~ConfinedProcess() override;

    // failedToStart() comes before start() returns when the program cannot be run.
    void start(const QString& program, const QStringList& arguments, Limits limits);
    // Queued: written as fast as the child reads, never blocking.
    void write(const QByteArray& bytes);
    // What the child has written so far, up to room's size; 0 when nothing is waiting, -1 when
    // its output can no longer be read.
    qint64 read(std::span<char> room);
    // SIGKILL to the child's whole group; finished() follows.
    void kill();
    bool isRunning() const;
    qint64 processId() const;

    // The processor time (user and system) a process has used so far, in milliseconds, read
    // from /proc; -1 when it cannot be read (the process is gone).
    static qint64 processorMsOf(qint64 pid);

Q_SIGNALS:
    void outputReady();
    // The child ended; whatever it wrote last was offered (outputReady) before.
    void finished();
    void failedToStart();

private:
    void flush();
    void reap();
    void closePipes();

    pid_t m_pid = 0;
    int m_pidfd = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_running = false;
    QByteArray m_pending;
    QSocketNotifier* m_readable = nullptr;
    QSocketNotifier* m_writable = nullptr;
    QSocketNotifier* m_ended = nullptr;
    std::shared_ptr<RendererSandbox> m_sandbox;
};
