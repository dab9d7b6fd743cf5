#pragma once

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <memory>

// A child program that reads untrusted input: it runs in a process group of its own under an
// address-space limit, dies with the program (parent-death signal), never writes a core file, and
// is killed with its whole group on kill() or when this object goes. Nothing here ever waits for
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
    };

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

private:
    std::unique_ptr<QProcess> m_process;
};
