// Costs of the clip actions: text recognition of a full-screen picture, one AI request round
// trip against a server on 127.0.0.1 (client overhead only: the server answers at once), and
// saving a word into a vocabulary that already holds 10,000.

#include "Pro/AI/OpenAICompatibleTextAIService.h"
#include "Pro/OCR/OCRService.h"
#include "Pro/Vocabulary/AddToVocabularyAction.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Settings/SettingsSnapshotPublisher.h"
#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/PngFixtures.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A 1920×1080 picture that looks like a screen: a title bar, a side bar and paragraphs of text.
QByteArray screenLikePNG(bool withChinese)
{
    // A 1920×1080 RGB32 canvas in a light grey; the 48 px title bar spans the full width and the
    // 280 px side bar fills the height below it (48 + 1032 = 1080).
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 48, QColor(50, 54, 62));
    painter.fillRect(0, 48, 280, 1032, QColor(228, 230, 234));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(20, 32, QStringLiteral("Quarterly report - Document editor"));
    painter.setPen(QColor(30, 30, 30));
    // Twelve side-bar labels 40 px apart, from y = 100 to y = 540.
    for (int i = 0; i < 12; ++i)
        painter.drawText(24, 100 + 40 * i, QStringLiteral("Section %1").arg(i + 1));
    for (int line = 0; line < 22; ++line) {
        painter.drawText(320, 100 + 42 * line,
            QStringLiteral(
                "Line %1: revenue grew by %2 percent while costs stayed within the plan.")
                .arg(line + 1)
                .arg(line * 3 % 17));
    }
    // Only the Chinese case switches to the CJK font and draws one more line near the bottom edge.
    if (withChinese) {
        QFont cjk(QStringLiteral("WenQuanYi Micro Hei"));
        cjk.setPixelSize(26);
        painter.setFont(cjk);
        painter.drawText(
            320, 1040, QStringLiteral("\u4f60\u597d\u4e16\u754c\uff0c\u5b63\u5ea6\u62a5\u544a"));
    }
    painter.end();
    return pngfixtures::encoded(image);
}

void BM_OCR_Screen1920x1080(benchmark::State& state)
{
    // Argument 0 asks for English alone; argument 1 asks for simplified Chinese and English, with
    // Chinese listed first.
    const bool chinese = state.range(0) != 0;
    const QByteArray png = screenLikePNG(chinese);
    const OCRService ocr;
    const QStringList languages = chinese
        ? QStringList { QStringLiteral("zh-Hans"), QStringLiteral("en-US") }
        : QStringList { QStringLiteral("en-US") };
    for (auto _ : state) {
        const auto text = ocr.recognizeText(png, languages);
        // The first failed recognition marks the run as an error and leaves the loop, so no
        // timings are reported for a failing setup.
        if (!text.ok()) {
            state.SkipWithError(qPrintable(text.error().description));
            break;
        }
        benchmark::DoNotOptimize(text.value());
    }
    state.SetLabel(chinese ? "chi_sim+eng" : "eng");
}
// Each language set runs exactly three times and is timed by wall clock.
BENCHMARK(BM_OCR_Screen1920x1080)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_AIRequestRoundTrip(benchmark::State& state)
{
    // The loopback server answers this one path with status 200 and a fixed completion body, so
    // the timed round trip is mostly client work.
    LoopbackHttpServer server;
    server.respond("/v1/chat/completions",
        { 200, R"({"choices":[{"message":{"role":"assistant","content":"Summary."}}]})", {},
            false });
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings(defaults, credentials, { QStringLiteral("en-US") });
    // The base URL points at the loopback server's origin; all of these settings are in place
    // before the snapshot and the service are built from them.
    settings.setProAIBaseURL(server.origin() + QStringLiteral("/v1"));
    settings.setProAIModel(QStringLiteral("bench"));
    settings.setProAIAPIKey(QStringLiteral("key"));
    const SettingsSnapshotPublisher snapshot(settings, { QStringLiteral("en-US") });
    const OpenAICompatibleTextAIService service(snapshot);
    for (auto _ : state) {
        // One summarize call per iteration; only the call's success is checked, not the reply
        // text.
        const auto answer = service.summarize(QStringLiteral("A copied paragraph of text."));
        if (!answer.ok()) {
            state.SkipWithError(qPrintable(answer.error().description));
            break;
        }
    }
}
BENCHMARK(BM_AIRequestRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VocabularyAddWith10000Words(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vocabulary.json"));
    QList<VocabularyItem> items;
    // Ten thousand items whose timestamps step back one second each from 1,700,000,000, e.g. item
    // 9999 at 1,699,990,001.
    for (int i = 0; i < 10'000; ++i) {
        items.append({ QStringLiteral("ID-%1").arg(i),
            QDateTime::fromSecsSinceEpoch(1'700'000'000 - i, Qt::UTC),
            QStringLiteral("Word %1").arg(i), QStringLiteral("word %1").arg(i),
            QStringLiteral("Editor"), std::nullopt });
    }
    // Encoded once; rewriting these bytes before each timed add keeps every add at exactly 10,000
    // existing words instead of a growing file.
    const QByteArray seeded = VocabularyStore::encode(items);
    VocabularyStore store(path);
    const AddToVocabularyAction action(store);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(seeded);
        file.close();
        ProActionContext context;
        // The counter gives each iteration a different word ("new word 0", "new word 1", …), so no
        // add repeats an earlier one.
        context.inputText = QStringLiteral("new word %1").arg(n++);
        state.ResumeTiming();
        // Only the add itself is timed; resetting the file and building the context happen while
        // timing is paused.
        const auto outcome = action.run(context);
        if (!outcome.ok()) {
            state.SkipWithError(qPrintable(outcome.error().description));
            break;
        }
    }
}
BENCHMARK(BM_VocabularyAddWith10000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
