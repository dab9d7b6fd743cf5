// Capture latency: from another X client taking the clipboard to the clip's row being committed
// (the wait for the next 0.4 s poll plus the capture itself), for 1 KB, 1 MB and 50 MB of text,
// 1 MB of HTML and 3840x2160 and 7680x4320 pictures. Needs an X server: run it through
// tests/with-display.sh.
//
// Reported: real time = owner ready -> row committed (copies spread evenly over the poll
// interval, so on average half an interval is waiting); "capture_ms" = the capture step alone,
// from the poll that saw the change to the committed row (parse, hash, payload, insert, prune,
// list refresh); "gui_stall_ms" = the longest gap between the ticks of a 5 ms timer on the GUI
// thread during the copies (the worst run), "gui_stall_mean_ms" = the mean of each run's longest
// gap; "rss_mb" = the process's resident memory after them, "after_*_private_MiB" the private
// memory of the process and of its renderers right after the last one. The history starts empty:
// the stalls over a long history are HistoryWriteStallBench's.

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/CredentialStore.h"
#include "Platform/DefaultsStore.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/CopiedContent.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/RendererMemory.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The capture step asks for the active window first; that call marks the poll that saw the
// change.
class TimingActiveWindow : public ActiveWindow
{
public:
    ActiveApplication activeApplication() const override
    {
        if (!captureStarted)
            captureStarted = clock.nsecsElapsed();
        return inner.activeApplication();
    }
    std::optional<quint32> activeWindowId() const override { return inner.activeWindowId(); }
    bool activateWindow(quint32 id) override { return inner.activateWindow(id); }

    X11ActiveWindow inner;
    QElapsedTimer clock;
    mutable std::optional<qint64> captureStarted;
};

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

struct Harness
{
    Harness()
        : settings(defaults, credentials, { QStringLiteral("en-US") })
    {
        activeWindow.clock.start();
        monitor = std::make_unique<ClipboardMonitorService>(settings,
            std::make_unique<ClipRepository>(dir.path() + "/clips.sqlite"),
            std::make_unique<PayloadStore>(dir.path() + "/payloads"),
            std::make_unique<ClipboardParser>(),
            std::make_unique<ProActionRuntime>(settings, vocabulary), clipboard, activeWindow,
            keystrokes);
        monitor->start();
    }
    ~Harness()
    {
        if (owner) {
            owner->kill();
            owner->waitForFinished(2000);
        }
    }

    // One copy by another client; false when it was not captured within the timeout.
    bool copy(const QString& mime, const QString& file, qint64* latencyNs, qint64* captureNs,
        qint64* stallNs)
    {
        QEventLoop loop;
        const StallMeter meter;
        qint64 readyAt = -1;
        qint64 committedAt = -1;
        activeWindow.captureStarted.reset();

        auto next = std::make_unique<QProcess>();
        QObject::connect(next.get(), &QProcess::readyReadStandardOutput, &loop, [&] {
            if (readyAt < 0 && next->canReadLine() && next->readLine().trimmed() == "ready")
                readyAt = activeWindow.clock.nsecsElapsed();
        });
        const auto connection
            = QObject::connect(monitor.get(), &ClipboardMonitorService::clipCaptured, &loop, [&] {
                  committedAt = activeWindow.clock.nsecsElapsed();
                  loop.quit();
              });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        next->start(clipboardOwnerTool(), { "--format", mime + "=" + file });
        loop.exec();
        QObject::disconnect(connection);
        *stallNs = std::max(*stallNs, meter.worstNs());

        // The previous owner lost the selection and has ended by itself.
        if (owner)
            owner->waitForFinished(2000);
        owner = std::move(next);
        if (readyAt < 0 || committedAt < 0 || !activeWindow.captureStarted)
            return false;
        *latencyNs = committedAt - readyAt;
        *captureNs = committedAt - *activeWindow.captureStarted;
        return true;
    }

    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings;
    X11Clipboard clipboard;
    TimingActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    std::unique_ptr<ClipboardMonitorService> monitor;
    std::unique_ptr<QProcess> owner;
};

void runCopies(
    benchmark::State& state, const QString& mime, const std::function<QByteArray(int)>& content)
{
    if (!QFile::exists(clipboardOwnerTool())) {
        state.SkipWithError("clipboard-owner is not built (build the tests first)");
        return;
    }
    Harness harness;
    const QString file = harness.dir.path() + "/content";
    qint64 captureTotal = 0;
    qint64 worstStall = 0;
    qint64 stallTotal = 0;
    int round = 0;
    for (auto _ : state) {
        // Each capture ends on a poll tick; copying at a fixed delay after it would always
        // land at the same point of the next interval. Spread the copies over the interval.
        state.PauseTiming();
        QEventLoop pause;
        QTimer::singleShot(
            (round * 157) % ClipboardMonitorService::pollIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
        state.ResumeTiming();
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(content(round++));
        out.close();
        qint64 latency = 0;
        qint64 capture = 0;
        qint64 stall = 0;
        if (!harness.copy(mime, file, &latency, &capture, &stall)) {
            state.SkipWithError("the copy was not captured");
            return;
        }
        worstStall = std::max(worstStall, stall);
        stallTotal += stall;
        state.SetIterationTime(double(latency) / 1e9);
        captureTotal += capture;
    }
    state.counters["capture_ms"]
        = benchmark::Counter(double(captureTotal) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["gui_stall_ms"] = double(worstStall) / 1e6;
    state.counters["gui_stall_mean_ms"]
        = benchmark::Counter(double(stallTotal) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["rss_mb"] = residentMegabytes();
    // Right after the last capture: what its reads, keep and payload write still hold.
    RendererMemory::of().reportPrivate(state, "after");
}

void text1KB(benchmark::State& state)
{
    runCopies(state, "text/plain", [](int round) { return patternedText(1024, round); });
}
BENCHMARK(text1KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void text1MB(benchmark::State& state)
{
    runCopies(state, "text/plain", [](int round) { return patternedText(1024 * 1024, round); });
}
BENCHMARK(text1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void text50MB(benchmark::State& state)
{
    runCopies(
        state, "text/plain", [](int round) { return patternedText(50 * 1024 * 1024, round); });
}
BENCHMARK(text50MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void html1MB(benchmark::State& state)
{
    runCopies(state, "text/html", [](int round) {
        QByteArray html = "<html><body><p>" + QByteArray::number(round) + "</p>";
        while (html.size() < 1024 * 1024)
            html += "<div><p>Some <b>bold</b> and <i>italic</i> words in a paragraph.</p></div>";
        return html + "</body></html>";
    });
}
BENCHMARK(html1MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void runPictureCopies(benchmark::State& state, int width, int height)
{
    // A photo-like picture: smooth gradients with fine texture, different in every round.
    QImage base(width, height, QImage::Format_RGB32);
    for (int y = 0; y < base.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(base.scanLine(y));
        for (int x = 0; x < base.width(); ++x)
            line[x] = qRgb((x / 15) & 0xff, (y / 9) & 0xff, ((x ^ y) & 0x0f) * 8);
    }
    runCopies(state, "image/png", [base](int round) {
        QImage image = base;
        image.setPixel(round % image.width(), 0, qRgb(255, 255, 255));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    });
}

void picture4K(benchmark::State& state)
{
    runPictureCopies(state, 3840, 2160);
}
BENCHMARK(picture4K)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void picture8K(benchmark::State& state)
{
    runPictureCopies(state, 7680, 4320);
}
BENCHMARK(picture8K)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
