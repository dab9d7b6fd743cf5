#include "Render/ConfinedRenderer.h"

#include "Platform/ConfinedProcess.h"
#include "Platform/RendererSandbox.h"
#include "Render/RenderFrameReader.h"
#include "Render/RendererLaunch.h"
#include "Render/RendererProgram.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace Protocol = RenderProtocol;

// The longest the program waits between two looks at the clock and the cancel flag.
constexpr int kSliceMs = 50;
// How long a renderer whose output ended is given to be seen dead, to learn why it ended.
constexpr int kDeathGraceMs = 100;
constexpr auto kMissingRetry = std::chrono::seconds(5);

using Child = PooledRenderer;

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void killGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    // The group as well as the renderer itself: the group is made in the child after the fork.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// The processor time the renderer has used so far, in whole seconds rounded up; -1 when unknown.
long long cpuSecondsOf(pid_t pid)
{
    const long long ms = ConfinedProcess::processorMsOf(pid);
    return ms >= 0 ? (ms + 999) / 1000 : -1;
}

// The first bytes of a request, with the file to decode as ancillary data: the renderer takes it
// with the head it reads first.
ssize_t sendWithDescriptor(int socket, const char* bytes, size_t size, int descriptor)
{
    iovec part { const_cast<char*>(bytes), size };
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    return ::sendmsg(socket, &message, MSG_NOSIGNAL);
}

Result<RenderAnswer, RenderError> failed(RenderFailure failure)
{
    return Result<RenderAnswer, RenderError>::failure({ failure, {}, {} });
}

// Unique across every renderer of the process, so that no answer of one request can ever match
// another; 0 is what a frame carries before it is stamped, and never asked for.
quint32 nextRequestId()
{
    static std::atomic<quint32> last { 0 };
    quint32 id = ++last;
    while (id == 0)
        id = ++last;
    return id;
}

} // namespace

class ConfinedRenderer::Pool
{
public:
    Pool() = default;

    std::optional<Child> take(
        qint64 addressSpace, const QStringList& writable, const QString& program)
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return std::nullopt;
        const auto found = std::find_if(m_idle.begin(), m_idle.end(), [&](const Child& child) {
            return child.addressSpace == addressSpace && child.writableFolders == writable
                && child.program == program;
        });
        if (found != m_idle.end()) {
            Child child = *found;
            m_idle.erase(found);
            m_busy.insert(child.pid);
            return child;
        }
        // A renderer that could not be run a moment ago is not tried for every request.
        if (const auto missing = m_missing.find(program);
            missing != m_missing.end() && Clock::now() - missing->second < kMissingRetry)
            return std::nullopt;
        // Started by the launcher; this worker waits, the GUI thread never does.
        auto started = std::make_shared<std::promise<std::optional<Child>>>();
        std::future<std::optional<Child>> result = started->get_future();
        m_jobs.push_back({ addressSpace, writable, program, started, false });
        wakeLauncherLocked();
        lock.unlock();
        std::optional<Child> child = result.get();
        lock.lock();
        // The launcher counted it busy already, so that it never ends with this child alive.
        if (child && m_stopping) {
            m_busy.erase(child->pid);
            retireLocked(*child);
            return std::nullopt;
        }
        return child;
    }

    bool missing(const QString& program) const
    {
        std::lock_guard lock(m_mutex);
        return m_missing.find(program) != m_missing.end();
    }

    // A renderer that answered well goes back to the idle ones, or ends when enough are idle.
    void giveBack(Child child)
    {
        std::lock_guard lock(m_mutex);
        m_busy.erase(child.pid);
        if (m_stopping || int(m_idle.size()) >= maxIdle) {
            retireLocked(child);
            return;
        }
        child.idleSince = Clock::now();
        m_idle.push_back(child);
        m_wake.notify_all();
    }

    // The renderer is killed and never used again; the launcher reaps it.
    void retire(Child& child)
    {
        std::lock_guard lock(m_mutex);
        m_busy.erase(child.pid);
        retireLocked(child);
    }

    // The renderer's output ended: it died, or closed it and lives on. Why it died, as far as
    // the kernel tells: SIGXCPU is its processor limit.
    RenderFailure buried(Child& child)
    {
        {
            std::lock_guard lock(m_mutex);
            m_busy.erase(child.pid);
            m_wake.notify_all();
        }
        int status = 0;
        rusage usage {};
        bool reaped = false;
        const auto until = Clock::now() + std::chrono::milliseconds(kDeathGraceMs);
        while (Clock::now() < until) {
            const pid_t done = ::wait4(child.pid, &status, WNOHANG, &usage);
            if (done == child.pid || (done < 0 && errno == ECHILD)) {
                reaped = done == child.pid;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        RenderFailure why = RenderFailure::stopped;
        // A renderer that is PID 1 of its namespace ignores SIGXCPU; the hard limit's SIGKILL
        // a second later ends it, after it used its allowance.
        const long long used = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
        if (reaped && WIFSIGNALED(status)
            && (WTERMSIG(status) == SIGXCPU
                || (WTERMSIG(status) == SIGKILL && child.cpuLimit > 0 && used >= child.cpuLimit)))
            why = RenderFailure::timedOut;
        std::lock_guard lock(m_mutex);
        if (reaped) {
            // What it started may live on in its group.
            ::kill(-child.pid, SIGKILL);
            closeDescriptor(child.input);
            closeDescriptor(child.output);
            m_sandboxes.erase(child.pid);
            child.pid = 0;
        } else {
            retireLocked(child);
        }
        return why;
    }

    void warmUp(qint64 addressSpace, const QString& program)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_warming || m_missing.find(program) != m_missing.end())
            return;
        for (const Child& child : m_idle) {
            if (child.addressSpace == addressSpace && child.writableFolders.isEmpty()
                && child.program == program)
                return;
        }
        m_warming = true;
        m_jobs.push_back({ addressSpace, {}, program, nullptr, true });
        wakeLauncherLocked();
    }

    void shutDown()
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (Child& child : m_idle)
            retireLocked(child);
        m_idle.clear();
        // Busy renderers are killed where they run; their requests see the end of the output.
        for (const pid_t pid : m_busy)
            killGroup(pid);
        m_wake.notify_all();
    }

    void endIdle()
    {
        std::lock_guard lock(m_mutex);
        for (Child& child : m_idle)
            retireLocked(child);
        m_idle.clear();
    }

    int runningCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_idle.size() + m_busy.size());
    }

    QList<qint64> idleProcessIds() const
    {
        std::lock_guard lock(m_mutex);
        QList<qint64> ids;
        for (const Child& child : m_idle)
            ids.append(child.pid);
        return ids;
    }

private:
    struct Job
    {
        qint64 addressSpace = 0;
        QStringList writableFolders;
        QString program;
        std::shared_ptr<std::promise<std::optional<Child>>> started;
        bool warm = false;
    };

    // A job waits: the launcher is woken, or started when it ended for want of work.
    void wakeLauncherLocked()
    {
        m_wake.notify_all();
        if (m_launching)
            return;
        m_launching = true;
        // Detached: it ends by itself once no renderer it started lives, and nothing waits for
        // it.
        std::thread([this] { launch(); }).detach();
    }

    void retireLocked(Child& child)
    {
        killGroup(child.pid);
        closeDescriptor(child.input);
        closeDescriptor(child.output);
        if (child.pid > 0)
            m_killed.push_back(child.pid);
        child.pid = 0;
        m_wake.notify_all();
    }

    // The launcher: starts renderers, ends those idle too long, reaps those killed. It sleeps
    // until there is something to do, so a program with busy renderers costs no wake-ups, and
    // ends once no renderer it started is alive (idle, busy or awaiting its reaping), so an idle
    // program holds no thread for it. Never sooner: a renderer's parent-death signal fires when
    // the thread that forked it ends.
    void launch()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto now = Clock::now();
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                if (now - it->idleSince >= std::chrono::milliseconds(idleLifetimeMs)) {
                    retireLocked(*it);
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
            m_killed.erase(std::remove_if(m_killed.begin(), m_killed.end(),
                               [this](pid_t pid) {
                                   const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
                                   const bool gone = done == pid || (done < 0 && errno == ECHILD);
                                   // Its private folder goes with it.
                                   if (gone)
                                       m_sandboxes.erase(pid);
                                   return gone;
                               }),
                m_killed.end());
            if (!m_jobs.empty()) {
                Job job = m_jobs.front();
                m_jobs.pop_front();
                std::optional<Child> child;
                if (!m_stopping) {
                    lock.unlock();
                    bool startedAtAll = true;
                    child = spawn(job.addressSpace, job.writableFolders, job.program, startedAtAll);
                    lock.lock();
                    if (!startedAtAll)
                        m_missing[job.program] = Clock::now();
                    else
                        m_missing.erase(job.program);
                }
                if (job.warm) {
                    m_warming = false;
                    if (child && !m_stopping && int(m_idle.size()) < maxIdle) {
                        child->idleSince = Clock::now();
                        m_idle.push_back(*child);
                    } else if (child) {
                        retireLocked(*child);
                    }
                } else {
                    if (child)
                        m_busy.insert(child->pid);
                    job.started->set_value(child);
                }
                continue;
            }
            if (!m_killed.empty()) {
                m_wake.wait_for(lock, std::chrono::milliseconds(kSliceMs));
            } else if (!m_idle.empty()) {
                auto first = m_idle.front().idleSince;
                for (const Child& child : m_idle)
                    first = std::min(first, child.idleSince);
                m_wake.wait_until(lock, first + std::chrono::milliseconds(idleLifetimeMs));
            } else if (m_busy.empty()) {
                m_launching = false;
                return;
            } else {
                m_wake.wait(lock);
            }
        }
    }

    // Starts one renderer; startedAtAll is false when the program could not be run.
    std::optional<Child> spawn(qint64 addressSpace, const QStringList& writable,
        const QString& program, bool& startedAtAll)
    {
        RendererLaunch::Launched launched = RendererLaunch::start(addressSpace, writable, program);
        startedAtAll = launched.startedAtAll;
        std::lock_guard lock(m_mutex);
        if (launched.pid > 0)
            m_sandboxes[launched.pid] = launched.sandbox;
        // One that failed at its exec is still to be reaped.
        if (launched.pid > 0 && !launched.renderer)
            m_killed.push_back(launched.pid);
        return launched.renderer;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<Child> m_idle;
    std::set<pid_t> m_busy;
    std::vector<pid_t> m_killed;
    // The sandbox of every renderer not yet reaped: its private folder goes at the reaping.
    std::map<pid_t, std::shared_ptr<RendererSandbox>> m_sandboxes;
    std::map<QString, Clock::time_point> m_missing;
    bool m_stopping = false;
    bool m_warming = false;
    // A launcher thread runs (or is about to).
    bool m_launching = false;
};

ConfinedRenderer& ConfinedRenderer::shared()
{
    // Never destroyed (see the header); reachable from here, so no leak is reported at exit.
    static ConfinedRenderer* renderer = new ConfinedRenderer();
    return *renderer;
}

ConfinedRenderer::ConfinedRenderer()
    : m_pool(std::make_unique<Pool>())
{ }

ConfinedRenderer::~ConfinedRenderer() = default;

void ConfinedRenderer::shutDown()
{
    shared().m_pool->shutDown();
}

void ConfinedRenderer::warmUp(const RenderLimits& limits)
{
    m_pool->warmUp(
        RendererProgram::sanitizedBuild() ? 0 : limits.addressSpaceBytes, RendererProgram::path());
}

int ConfinedRenderer::runningCount() const
{
    return m_pool->runningCount();
}

QList<qint64> ConfinedRenderer::idleProcessIds() const
{
    return m_pool->idleProcessIds();
}

void ConfinedRenderer::endIdle()
{
    m_pool->endIdle();
}

Result<RenderAnswer, RenderError> ConfinedRenderer::run(RenderProtocol::Tag kind,
    QByteArrayView body, const RenderLimits& limits, const RenderCancel& cancel, int handedFile)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(limits.wallMs, 1));
    if (body.size() > Protocol::maxRequestBody)
        return failed(RenderFailure::malformed);
    if (cancel.isCancelled())
        return failed(RenderFailure::cancelled);
    const QString program = RendererProgram::path();
    const qint64 addressSpace = RendererProgram::sanitizedBuild() ? 0 : limits.addressSpaceBytes;
    const QStringList folders
        = RendererLaunch::folderKey(limits.writableFolders, limits.socketFolders);
    std::optional<Child> taken = m_pool->take(addressSpace, folders, program);
    // An idle renderer that spoke out of turn, or ended, since its last answer is not asked:
    // what it said would be taken for the answer to this question.
    for (int tries = 0; taken && tries < maxIdle + 1; ++tries) {
        pollfd idle { taken->output, POLLIN, 0 };
        if (::poll(&idle, 1, 0) == 0)
            break;
        m_pool->retire(*taken);
        taken = m_pool->take(addressSpace, folders, program);
    }
    if (!taken)
        return failed(
            m_pool->missing(program) ? RenderFailure::rendererMissing : RenderFailure::stopped);
    Child child = *taken;

    // The processor limit for this request: what the renderer has used, plus the allowance, as
    // the soft limit (SIGXCPU). The hard limit is left where it is: an unprivileged program can
    // lower a hard limit but never raise it again, so a hard limit set for one request would
    // cut every later, longer one short, and a warm renderer could never be used twice. A
    // renderer that ignores SIGXCPU (PID 1 of its namespace does) is held by the watch below,
    // which ends it once it has used more than the allowance. A renderer whose hard limit is
    // below this request's (lowered by someone else) is not used for it; a fresh one is.
    for (int tries = 0; tries < 2; ++tries) {
        const long long used = cpuSecondsOf(child.pid);
        rlimit current {};
        if (used < 0 || ::prlimit(child.pid, RLIMIT_CPU, nullptr, &current) != 0)
            break;
        const rlim_t soft = rlim_t(used + std::max(limits.cpuSeconds, 1));
        const rlimit cpu { std::min(soft, current.rlim_max), current.rlim_max };
        if (soft <= current.rlim_max && ::prlimit(child.pid, RLIMIT_CPU, &cpu, nullptr) == 0) {
            child.cpuLimit = (long long)soft;
            break;
        }
        if ((soft <= current.rlim_max && errno != EPERM) || tries > 0)
            break;
        m_pool->retire(child);
        taken = m_pool->take(addressSpace, folders, program);
        if (!taken)
            return failed(
                m_pool->missing(program) ? RenderFailure::rendererMissing : RenderFailure::stopped);
        child = *taken;
    }

    const quint32 id = nextRequestId();
    QByteArray head;
    Protocol::appendHead(head, kind, body.size(), id);
    qsizetype headSent = 0;
    qsizetype bodySent = 0;

    RenderFrameReader reader([&](Protocol::Tag) { return limits.maxAnswerBytes; });
    std::optional<RenderFrameReader::Frame> answer;

    const auto giveUp = [&](RenderFailure why) {
        m_pool->retire(child);
        return failed(why);
    };
    while (!answer) {
        if (cancel.isCancelled())
            return giveUp(RenderFailure::cancelled);
        const auto now = Clock::now();
        if (now >= deadline)
            return giveUp(RenderFailure::timedOut);
        const int wait = int(std::min<long long>(kSliceMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
        const bool writing = bodySent < body.size() || headSent < head.size();
        pollfd fds[2] = { { child.output, POLLIN, 0 }, { child.input, POLLOUT, 0 } };
        const int ready = ::poll(fds, writing ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR)
            return giveUp(RenderFailure::stopped);
        if (ready <= 0) {
            if (child.cpuLimit > 0
                && ConfinedProcess::processorMsOf(child.pid) > child.cpuLimit * 1000)
                return giveUp(RenderFailure::timedOut);
            continue;
        }
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const char* from
                = headSent < head.size() ? head.constData() + headSent : body.data() + bodySent;
            const qsizetype left
                = headSent < head.size() ? head.size() - headSent : body.size() - bodySent;
            const ssize_t put = headSent == 0 && handedFile >= 0
                ? sendWithDescriptor(child.input, from, size_t(left), handedFile)
                : ::send(child.input, from, size_t(left), MSG_NOSIGNAL);
            if (put > 0) {
                (headSent < head.size() ? headSent : bodySent) += put;
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                // It stopped reading: it died, and its output tells the rest.
                bodySent = body.size();
                headSent = head.size();
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Read all there is now, up to the end of the first frame: whatever follows it is out of
        // turn, and is looked for below.
        for (;;) {
            const std::span<char> room = reader.room();
            const ssize_t got = ::read(child.output, room.data(), room.size());
            if (got > 0) {
                if (!reader.advance(got))
                    return giveUp(RenderFailure::malformed);
                if ((answer = reader.take()))
                    break;
                continue;
            }
            if (got == 0) {
                const RenderFailure why = m_pool->buried(child);
                // buried() says timedOut only for SIGXCPU.
                return Result<RenderAnswer, RenderError>::failure(
                    { why, {}, {}, why == RenderFailure::timedOut });
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            return giveUp(RenderFailure::stopped);
        }
    }

    // An answer to another question (a stale second answer to an earlier one) is a breach, as
    // is anything beyond the one answer.
    if (answer->id != id)
        return giveUp(RenderFailure::malformed);
    // One answer to one question: anything beyond it breaks the exchange.
    pollfd more { child.output, POLLIN, 0 };
    const bool spoke = ::poll(&more, 1, 0) > 0 && (more.revents & POLLIN);
    if (answer->tag == Protocol::Tag::failure) {
        const std::optional<Protocol::Failure> why = Protocol::parseFailure(answer->body);
        if (!why || spoke)
            return giveUp(RenderFailure::malformed);
        if (why->code == Protocol::Refusal::outOfMemory)
            return giveUp(RenderFailure::outOfMemory);
        m_pool->giveBack(child);
        return Result<RenderAnswer, RenderError>::failure(
            { RenderFailure::refused, why->code, why->reason });
    }
    if (spoke)
        return giveUp(RenderFailure::malformed);
    m_pool->giveBack(child);
    return RenderAnswer { answer->tag, std::move(answer->body) };
}
