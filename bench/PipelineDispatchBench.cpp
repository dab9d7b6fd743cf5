// The post-capture pipeline's cost to the program. Needs an X server for the monitor's desktop
// services: run it through tests/with-display.sh.
//
// - postCaptureHookStagesOff: what the capture path pays per captured clip with every stage
//   switched off (the hook returns before anything is built).
// - postCaptureRunVocabulary: one post-capture run with the vocabulary stage on, from the hook
//   to the published outcome: context, job on the action pool, the real action writing
//   "vocabulary.json", the continuation back on the GUI thread.
// - postCaptureRunSummary: the same with the summary stage on, against an OpenAI-compatible
//   server on 127.0.0.1 that answers at once, up to the derived clip committed and listed.
// - guiStallDuringRecognition: text recognition of a 1920x1080 picture as a post-capture run;
//   a 5 ms timer samples the GUI thread's event loop meanwhile and "worst_gap_ms" is the
//   longest time between two ticks (recognition runs on the action pool, so the GUI thread only
//   builds the run and publishes the outcome).

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/ActiveWindow.h"
#include "Platform/KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/CountingKeystrokes.h"
#include "Support/FakeClipboard.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/NoActiveWindow.h"
#include "Support/PngFixtures.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

struct Harness
{
    Harness()
        : settings(defaults, credentials, { QStringLiteral("en-US") })
    {
        monitor = std::make_unique<ClipboardMonitorService>(settings,
            std::make_unique<ClipRepository>(dir.path() + "/clips.sqlite"),
            std::make_unique<PayloadStore>(dir.path() + "/payloads"),
            std::make_unique<ClipboardParser>(),
            std::make_unique<ProActionRuntime>(settings, vocabulary), clipboard, activeWindow,
            keystrokes);
    }

    void enableOnly(BuiltInClipPlugin plugin)
    {
        QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
        for (auto& stage : stages) {
            stage.enabled = stage.pluginID == builtInPluginID(plugin);
        }
        settings.setPostCapturePipelineStages(stages);
    }

    ClipItem storedClip(ClipType type, std::optional<QString> text, std::optional<QString> payload)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = ClipItem::now();
        clip.type = type;
        clip.plainText = std::move(text);
        clip.payloadPath = std::move(payload);
        clip.contentHash = ClipboardParser::hash(clip.id.toUtf8());
        if (!monitor->repository().insert(clip)) {
            std::abort();
        }
        return clip;
    }

    // Runs the post-capture hook and the event loop until the run has published its outcome.
    bool runToEnd(const ClipItem& clip)
    {
        QEventLoop loop;
        const auto connection = QObject::connect(&monitor->actionDispatcher(),
            &ClipActionDispatcher::runFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(300000, &loop, [&loop] { loop.exit(1); });
        monitor->runAutomaticOCRIfNeeded(clip);
        const bool finished = loop.exec() == 0;
        QObject::disconnect(connection);
        return finished;
    }

    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings;
    FakeClipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    std::unique_ptr<ClipboardMonitorService> monitor;
};

void postCaptureHookStagesOff(benchmark::State& state)
{
    Harness harness;
    const ClipItem clip = harness.storedClip(ClipType::text, QStringLiteral("hello"), {});
    for (auto _ : state) {
        harness.monitor->runAutomaticOCRIfNeeded(clip);
    }
    if (harness.monitor->actionDispatcher().runsInFlight() != 0) {
        state.SkipWithError("a run was started with every stage off");
    }
}
BENCHMARK(postCaptureHookStagesOff);

void postCaptureRunVocabulary(benchmark::State& state)
{
    Harness harness;
    harness.enableOnly(BuiltInClipPlugin::addToVocabulary);
    int word = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ClipItem clip
            = harness.storedClip(ClipType::text, QStringLiteral("word%1").arg(++word), {});
        state.ResumeTiming();
        if (!harness.runToEnd(clip)) {
            state.SkipWithError("the run did not finish");
            return;
        }
    }
}
BENCHMARK(postCaptureRunVocabulary)->Unit(benchmark::kMicrosecond)->Iterations(200);

void postCaptureRunSummary(benchmark::State& state)
{
    Harness harness;
    LoopbackHttpServer server;
    LoopbackHttpServer::Response answer;
    answer.body = R"({"choices":[{"message":{"role":"assistant","content":"- short"}}]})";
    answer.headers = { { "Content-Type", "application/json" } };
    server.respond("/chat/completions", answer);
    // The summary stage runs only with its plug-in and the AI switched on; without them each
    // run ended at once with nothing saved.
    harness.settings.setEnabledPluginIDs({ builtInPluginID(BuiltInClipPlugin::summarizeText) });
    harness.settings.setProAIEnabled(true);
    harness.settings.setProAIBaseURL(server.origin());
    harness.settings.setProAIModel(QStringLiteral("local-model"));
    harness.enableOnly(BuiltInClipPlugin::summarizeText);
    int text = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ClipItem clip = harness.storedClip(
            ClipType::text, QStringLiteral("A paragraph to summarise, number %1.").arg(++text), {});
        state.ResumeTiming();
        if (!harness.runToEnd(clip)) {
            state.SkipWithError("the run did not finish");
            return;
        }
    }
    // Every run saved its summary: the figure times runs that did the whole of their work.
    const QDeadlineTimer deadline(60000);
    while (harness.monitor->pendingWrites() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto rows = harness.monitor->repository().fetch(QString(), ClipFilter::all, 100000);
    const qsizetype saved = !rows
        ? 0
        : std::count_if(rows.value().cbegin(), rows.value().cend(),
            [](const ClipItem& clip) { return clip.origin == ClipOrigin::proDerived; });
    state.counters["summaries_saved"] = double(saved);
    if (saved != qsizetype(state.iterations())) {
        static std::string message;
        message = QStringLiteral("%1 of %2 runs saved a summary")
                      .arg(saved)
                      .arg(state.iterations())
                      .toStdString();
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(postCaptureRunSummary)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Dark lines of words on white, like a screenshot of a document.
QByteArray screenshotLikePicture()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 24; ++line) {
        painter.drawText(60, 60 + line * 42,
            QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line + 1));
    }
    painter.end();
    return pngfixtures::encoded(image);
}

void guiStallDuringRecognition(benchmark::State& state)
{
    Harness harness;
    harness.enableOnly(BuiltInClipPlugin::imageOCR);
    harness.settings.setProOCRLanguagesText(QStringLiteral("en-US"));
    const QByteArray png = screenshotLikePicture();
    qint64 worstGapNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto written = harness.monitor->payloadStore().write(png, ClipItem::newId(), "png");
        if (!written) {
            state.SkipWithError("the picture could not be written");
            return;
        }
        const ClipItem clip = harness.storedClip(ClipType::media, std::nullopt, written.value());
        state.ResumeTiming();

        const StallMeter meter;
        if (!harness.runToEnd(clip)) {
            state.SkipWithError("the run did not finish");
            return;
        }
        worstGapNs = std::max(worstGapNs, meter.worstNsUntilNow());
    }
    state.counters["worst_gap_ms"] = double(worstGapNs) / 1e6;
    state.counters["recognised"] = harness.monitor->proResultText() ? 1 : 0;
}
BENCHMARK(guiStallDuringRecognition)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
