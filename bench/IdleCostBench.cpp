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

#include "Data/Database/ClipRepository.h"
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
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <ctime>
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

void runningProgram(benchmark::State& state)
{
    if (!QFile::exists(builtProgramPath())) {
        state.SkipWithError("the vellisent program is not built");
        return;
    }
    QTemporaryDir dir;
    seedClips(dir.path() + "/clips.sqlite");
    JsonDefaultsStore(JsonDefaultsStore::standardFilePath())
        .setInteger("history_max_count", kClips);

    QProcess process;
    startProgram(process, dir.path());
    if (!process.waitForStarted(5000)) {
        state.SkipWithError("the program did not start");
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

} // namespace
