// Resident memory of the running program, idle, over a history of 5,000 mixed clips (one in ten
// a text of about 100 KB, so about 50 MB of text) with a history limit of 5,000: the list holds
// the beginning of each text, never whole texts. Needs an X server: run it through
// tests/with-display.sh.
//
// Reported: "rss_mb" = VmRSS of the program 4 s after its start, "anon_mb" the part of it that
// is the program's own memory (RssAnon), the rest being shared libraries and mapped files.

#include "Platform/JsonDefaultsStore.h"
#include "Support/BenchProbes.h"
#include "Support/MixedHistory.h"
#include "Support/RendererMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kClips = 5000;

void idleProgram(benchmark::State& state)
{
    if (!QFile::exists(builtProgramPath())) {
        state.SkipWithError("the vellisent program is not built");
        return;
    }
    QTemporaryDir dir;
    seedMixedHistory(dir.path() + "/clips.sqlite", dir.path() + "/picture.png", kClips);
    JsonDefaultsStore(JsonDefaultsStore::standardFilePath())
        .setInteger("history_max_count", kClips);

    double rss = 0;
    double anon = 0;
    RendererMemory memory;
    for (auto _ : state) {
        QProcess process;
        startProgram(process, dir.path());
        if (!process.waitForStarted(5000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        QEventLoop idle;
        QTimer::singleShot(4000, &idle, &QEventLoop::quit);
        idle.exec();
        if (process.state() != QProcess::Running) {
            state.SkipWithError("the program ended");
            return;
        }
        rss = double(statusKiB("VmRSS", process.processId())) / 1024.0;
        anon = double(statusKiB("RssAnon", process.processId())) / 1024.0;
        memory = RendererMemory::of(process.processId());
        process.kill();
        process.waitForFinished(3000);
    }
    state.counters["rss_mb"] = rss;
    state.counters["anon_mb"] = anon;
    memory.report(state, "idle");
}
BENCHMARK(idleProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
