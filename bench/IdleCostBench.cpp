// Idle cost: CPU time spent while the clipboard stays unchanged, with 5,000 clips stored (and a
// history limit of 5,000, so nothing is pruned). Needs an X server: run it through
// tests/with-display.sh.
//
// monitorPollLoop: the monitor polling in this process for 5 s; reports CPU ms per second of
// wall time, the polls made and how many clipboard reads beyond the change counter they made
// (must be 0).
// runningProgram: the real vellisent program on such a data directory, measured from
// /proc/<pid>/stat over 30 s after a 3 s start-up; reports CPU ms per second and the clock ticks
// (10 ms each) of those 30 s, whose budget is one.
// searchAfterIdle: over a history of 5,000 mixed clips (see IdleMemoryBench), the time from
// a search to its whole answer when the searcher's thread has ended for idleness, so that the
// search starts a thread and opens its connections ("cold_ms"), against one whose thread is
// still there, as a search typed into a blank field finds it ("warm_ms"); means over the
// iterations.
// threadsWhenIdle: the real program's threads (/proc/<pid>/task) once it has started, then a copy,
// a search typed in the drawer and the preview of another clip, and the threads left 3 s and
// 40 s after the last of them: "threads_started", "threads_busy" (the most seen while working),
// "threads_idle_3s", "threads_idle_40s".

#include "Data/Database/ClipRepository.h"
#include "Data/Database/ClipSearcher.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/CredentialStore.h"
#include "Platform/JsonDefaultsStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/BenchProbes.h"
#include "Support/BulkClipWriter.h"
#include "Support/CopiedContent.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/MixedHistory.h"
#include "Support/ProcessThreads.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kClips = 5000;

// Forwards to the real clipboard and counts what the poll asks for.
class CountingClipboard : public Clipboard
{
public:
    quint64 changeCount() const override
    {
        ++counterReads;
        return inner.changeCount();
    }
    void readContent(ReadWork work) override
    {
        ++contentReads;
        inner.readContent(std::move(work));
    }
    void setContent(std::unique_ptr<QMimeData> content) override
    {
        inner.setContent(std::move(content));
    }

    X11Clipboard inner;
    mutable long counterReads = 0;
    mutable long contentReads = 0;
};

void seedClips(const QString& databasePath)
{
    BulkClipWriter writer(databasePath,
        "INSERT INTO clips (id, created_at, type, plain_text, payload_path, source_app, "
        "is_pinned, content_hash, origin, derived_from_clip_id) "
        "VALUES (?, ?, 'text', ?, NULL, 'Editor', 0, ?, 'original', NULL)");
    const double now = double(std::time(nullptr));
    for (int i = 0; i < kClips; ++i) {
        const QString text = QStringLiteral("stored clip number %1").arg(i);
        writer.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        writer.bind(2, now - kClips + i);
        writer.bind(3, text);
        writer.bind(4, ClipboardParser::hash(text.toUtf8()));
        writer.insert();
    }
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void monitorPollLoop(benchmark::State& state)
{
    QTemporaryDir dir;
    seedClips(dir.path() + "/clips.sqlite");
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings(defaults, credentials, { QStringLiteral("en-US") });
    settings.setHistoryMaxCount(kClips);
    CountingClipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    VocabularyStore vocabulary(dir.filePath(QStringLiteral("vocabulary.json")));
    ClipboardMonitorService monitor(settings,
        std::make_unique<ClipRepository>(dir.path() + "/clips.sqlite"),
        std::make_unique<PayloadStore>(dir.path() + "/payloads"),
        std::make_unique<ClipboardParser>(),
        std::make_unique<ProActionRuntime>(settings, vocabulary), clipboard, activeWindow,
        keystrokes);
    waitForWholeList(monitor);
    if (monitor.clips().size() != kClips) {
        state.SkipWithError("the seeded history did not load");
        return;
    }
    monitor.start();
    spin(500);

    constexpr int intervalMs = 5000;
    double cpu = 0;
    long polls = 0;
    long reads = 0;
    for (auto _ : state) {
        const long countsBefore = clipboard.counterReads;
        const long readsBefore = clipboard.contentReads;
        const double before = processCpuSeconds();
        spin(intervalMs);
        cpu = processCpuSeconds() - before;
        polls = clipboard.counterReads - countsBefore;
        reads = clipboard.contentReads - readsBefore;
        state.SetIterationTime(cpu);
    }
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / (intervalMs / 1000.0);
    state.counters["polls"] = double(polls);
    state.counters["content_reads"] = double(reads);
}
BENCHMARK(monitorPollLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

double programCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may contain spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Starts the built program on the 5,000 clips seeded into `dir`; false, with the reason given to
// `state`, when it could not.
bool startSeededProgram(benchmark::State& state, const QTemporaryDir& dir, QProcess& process)
{
    if (!QFile::exists(builtProgramPath())) {
        state.SkipWithError("the vellisent program is not built");
        return false;
    }
    seedClips(dir.path() + "/clips.sqlite");
    JsonDefaultsStore(JsonDefaultsStore::standardFilePath())
        .setInteger("history_max_count", kClips);
    startProgram(process, dir.path());
    if (!process.waitForStarted(5000)) {
        state.SkipWithError("the program did not start");
        return false;
    }
    return true;
}

void runningProgram(benchmark::State& state)
{
    QTemporaryDir dir;
    QProcess process;
    if (!startSeededProgram(state, dir, process)) {
        return;
    }
    spin(3000);

    constexpr int intervalMs = 30000;
    double cpu = 0;
    for (auto _ : state) {
        const double before = programCpuSeconds(process.processId());
        spin(intervalMs);
        cpu = programCpuSeconds(process.processId()) - before;
        state.SetIterationTime(cpu);
    }
    if (process.state() != QProcess::Running) {
        state.SkipWithError("the program ended during the measurement");
        return;
    }
    // /proc counts in clock ticks (10 ms): over 30 s that resolves 0.33 ms per second.
    state.counters["cpu_ms_per_s"] = cpu * 1000.0 / (intervalMs / 1000.0);
    state.counters["ticks_per_30s"] = cpu * double(sysconf(_SC_CLK_TCK));
    process.kill();
    process.waitForFinished(3000);
}
BENCHMARK(runningProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Spins the event loop until `done` or the bound; whether `done` came first.
bool spinUntil(const std::function<bool()>& done, int boundMs)
{
    for (int waited = 0; !done(); waited += 100) {
        if (waited >= boundMs)
            return false;
        spin(100);
    }
    return true;
}

void threadsWhenIdle(benchmark::State& state)
{
    if (!QFile::exists(clipboardOwnerTool())) {
        state.SkipWithError("the clipboard owner is not built");
        return;
    }
    QTemporaryDir dir;
    QProcess process;
    if (!startSeededProgram(state, dir, process)) {
        return;
    }
    const qint64 pid = process.processId();
    int started = 0;
    int busy = 0;
    int idleShortly = 0;
    int idleLong = 0;
    const auto key = [](const QStringList& arguments) {
        QProcess::execute(QStringLiteral("xdotool"), arguments);
    };
    const auto noteBusy = [&] { busy = std::max(busy, ProcessThreads::count(pid)); };
    for (auto _ : state) {
        if (!spinUntil([&] { return programStarted(pid); }, 20000)) {
            state.SkipWithError("the program did not get through its start");
            return;
        }
        spin(3000);
        started = ProcessThreads::count(pid);

        QProcess owner;
        owner.start(clipboardOwnerTool(), { "--text", "text/plain=copied to count threads" });
        if (!owner.waitForReadyRead(10000)) {
            state.SkipWithError("the clipboard owner did not start");
            return;
        }
        spin(1500);
        noteBusy();

        key({ "key", "super+shift+v" });
        if (!spinUntil([&] { return programDrawerWindow(pid, true); }, 10000)) {
            state.SkipWithError("the drawer did not open");
            return;
        }
        noteBusy();
        key({ "key", "ctrl+f" });
        key({ "type", "--delay", "120", "clip number 12" });
        spin(1500);
        noteBusy();
        // The search's first clip is previewed; the next one too, once the selection moves.
        key({ "key", "Down" });
        spin(1500);
        noteBusy();
        key({ "key", "Escape" });

        spin(3000);
        idleShortly = ProcessThreads::count(pid);
        spin(37000);
        idleLong = ProcessThreads::count(pid);
        owner.kill();
        owner.waitForFinished(3000);
    }
    if (process.state() != QProcess::Running) {
        state.SkipWithError("the program ended during the measurement");
        return;
    }
    state.counters["threads_started"] = started;
    state.counters["threads_busy"] = busy;
    state.counters["threads_idle_3s"] = idleShortly;
    state.counters["threads_idle_40s"] = idleLong;
    process.kill();
    process.waitForFinished(3000);
}
BENCHMARK(threadsWhenIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

// Nanoseconds from a search to its whole answer.
qint64 searchToAnswer(ClipSearcher& searcher, const QString& text)
{
    quint64 ticket = 0;
    bool answered = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&searcher, &ClipSearcher::finished, &loop,
        [&](quint64 finished, const QList<ClipItem>&, bool complete) {
            if (finished == ticket && complete) {
                answered = true;
                loop.quit();
            }
        });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    ticket = searcher.search(text, ClipFilter::all, kClips, 30);
    if (!answered)
        loop.exec();
    const qint64 took = clock.nsecsElapsed();
    QObject::disconnect(connection);
    return answered ? took : -1;
}

void searchAfterIdle(benchmark::State& state)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    seedMixedHistory(dir.path() + "/clips.sqlite", dir.path() + "/picture.png", kClips);
    const QString path = dir.path() + "/clips.sqlite";
    ClipSearcher warm(path, ClipRepository::kListTextPrefix);
    // No idle time: its thread ends after every search, as after any pause in typing.
    ClipSearcher cold(path, ClipRepository::kListTextPrefix, 0ms);
    // The file's pages are in the system's cache for both, as they are for a history in use.
    searchToAnswer(warm, QStringLiteral("deploy"));
    const int threads = ProcessThreads::count();
    double coldNs = 0;
    double warmNs = 0;
    int rounds = 0;
    const QStringList words { "deploy", "kernel", "budget", "qzx" };
    for (auto _ : state) {
        const QString word = words.at(rounds++ % words.size());
        spinUntil([&] { return ProcessThreads::count() <= threads; }, 10000);
        const qint64 coldTook = searchToAnswer(cold, word);
        // A search typed into a blank field finds the file unmapped even on a thread that
        // stayed: the blank field's listing let go of it.
        warm.endSearching();
        searchToAnswer(warm, QString());
        spin(50);
        const qint64 warmTook = searchToAnswer(warm, word);
        if (coldTook < 0 || warmTook < 0) {
            state.SkipWithError("a search was not answered");
            return;
        }
        coldNs += double(coldTook);
        warmNs += double(warmTook);
        state.SetIterationTime(double(coldTook) / 1e9);
    }
    state.counters["cold_ms"] = coldNs / rounds / 1e6;
    state.counters["warm_ms"] = warmNs / rounds / 1e6;
}
BENCHMARK(searchAfterIdle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
