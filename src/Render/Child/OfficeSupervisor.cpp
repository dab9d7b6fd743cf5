#include "Render/Child/OfficeSupervisor.h"

#include "Render/OfficeRequest.h"
#include "Render/RenderProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray refused(const QString& reason)
{
    return RenderProtocol::failureFrame(RenderProtocol::Refusal::unreadable, reason);
}

// The renderer's children now: LibreOffice's launcher, and whatever it left behind that came
// to the renderer as its subreaper.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile list(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : list.readAll().split(' '))
            if (const int value = pid.trimmed().toInt(); value > 0)
                found.push_back(pid_t(value));
    }
    return found;
}

// Kills and reaps every child until none is left: a process the launcher started and left
// running (a document that hung the office after the launcher gave up) must not run on beside
// the renderer's next request.
void endLeftovers()
{
    for (int round = 0; round < 50; ++round) {
        const std::vector<pid_t> left = children();
        if (left.empty())
            return;
        for (const pid_t pid : left)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : left)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
    }
}

// The program ends a conversion that runs past its wall-clock backstop (several times the
// processor allowance, for a machine whose every core is busy); the renderer's own alarm, which
// only ends a renderer its program can no longer stop, must not cut that wait short.
constexpr unsigned kConversionAlarmSeconds = 600;

constexpr double kAccountedShare = 0.9;

double secondsOf(const timeval& user, const timeval& system)
{
    return double(user.tv_sec + system.tv_sec) + (user.tv_usec + system.tv_usec) / 1e6;
}

// The command line, as bytes made before the fork: the child may not allocate.
struct CommandLine
{
    std::vector<QByteArray> arguments;
    std::vector<char*> pointers;

    explicit CommandLine(const OfficeRequest::Request& request)
    {
        arguments = {
            QFile::encodeName(request.program),
            "-env:UserInstallation="
                + QUrl::fromLocalFile(request.profile).toString(QUrl::FullyEncoded).toUtf8(),
            "--headless",
            "--invisible",
            "--nologo",
            "--nodefault",
            "--norestore",
            "--nolockcheck",
            "--convert-to",
            "pdf",
            "--outdir",
            QFile::encodeName(request.outputFolder),
            QFile::encodeName(QFileInfo(request.source).absoluteFilePath()),
        };
        for (QByteArray& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
    }
};

} // namespace

QByteArray handleOffice(QByteArrayView body)
{
    const std::optional<OfficeRequest::Request> request = OfficeRequest::parse(body);
    if (!request)
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::badRequest,
            QStringLiteral("The request for a conversion is malformed."));
    if (!QFileInfo(request->outputFolder).isDir())
        return refused(QStringLiteral("The folder for the PDF is missing."));

    // Whatever LibreOffice's launcher starts and abandons comes to the renderer, not to init,
    // so it can be ended here.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    CommandLine command(*request);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0)
        return refused(QStringLiteral("LibreOffice could not be started."));

    // A warm renderer has reaped the processes of earlier conversions: only this one's count.
    rusage before {};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const pid_t launcher = ::fork();
    if (launcher == 0) {
        // Between fork and exec: async-signal-safe calls only. The renderer's pipes stay with
        // the renderer, so the program still sees the renderer's end when LibreOffice runs on.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::dup2(nothing, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execv(command.pointers.front(), command.pointers.data());
        ::_exit(127);
    }
    ::close(nothing);
    if (launcher < 0)
        return refused(QStringLiteral("LibreOffice could not be started."));

    ::alarm(kConversionAlarmSeconds);
    int status = 0;
    while (::waitpid(launcher, &status, 0) < 0 && errno == EINTR) { }
    endLeftovers();

    // How it ended, for the program's log: a signal or a status, and the processor time
    // LibreOffice used.
    rusage used {};
    ::getrusage(RUSAGE_CHILDREN, &used);
    const double seconds
        = secondsOf(used.ru_utime, used.ru_stime) - secondsOf(before.ru_utime, before.ru_stime);
    const QString how = WIFSIGNALED(status)
        ? QStringLiteral("killed by signal %1 (%2)")
              .arg(WTERMSIG(status))
              .arg(QString::fromLatin1(::sigabbrev_np(WTERMSIG(status))))
        : QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
    const QFileInfoList made
        = QDir(request->outputFolder).entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files);
    if (!made.isEmpty() && made.first().size() > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return RenderProtocol::frame(
            RenderProtocol::Tag::converted, made.first().fileName().toUtf8());

    // LibreOffice inherits the renderer's processor limit, and its office process, which meets
    // it, catches SIGXCPU and aborts: the launcher then tells only a status, or none. Processes
    // that used the whole limit between them ran out of processor time, which says that the
    // document costs too much, unlike a long wait on a busy machine. (The time the processes
    // are told they used may fall a little short of the limit they were stopped at.)
    rlimit cpu {};
    if (::getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_cur != RLIM_INFINITY
        && seconds >= double(cpu.rlim_cur) * kAccountedShare)
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::tooLarge,
            QStringLiteral("LibreOffice ran out of processor time on this document (%1, after %2 s "
                           "of processor time).")
                .arg(how)
                .arg(seconds, 0, 'f', 1));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return refused(QStringLiteral("LibreOffice could not read this document (%1, after %2 s "
                                      "of processor time).")
                           .arg(how)
                           .arg(seconds, 0, 'f', 1));
    return refused(QStringLiteral("LibreOffice made no PDF of this document (after %1 s of "
                                  "processor time).")
                       .arg(seconds, 0, 'f', 1));
}
