/*
 * Measures ClipRepository's insert, its fetch with and without a search word, a text-filtered
 * search and pruning, each over an SQLite file in a temporary directory. mixedClip turns an index
 * into a fixed, repeatable row. populate writes those rows straight into the clips table through
 * BulkClipWriter, and only then is a repository opened on the file. Each fetch case fills its own
 * database before timing starts. The prune case copies one 5,000-row template before every
 * iteration, so each prune starts from the same history.
 */
#include "Data/Database/ClipRepository.h"
#include "Support/BulkClipWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A history like a real one: mostly short texts, some 100 KB texts, pictures with payload
// files, media files and documents. One in ten texts holds the word the search looks for.
ClipItem mixedClip(int index)
{
    ClipItem item;
    item.id = ClipItem::newId();
    item.createdAt = 1700000000.0 + index * 0.5;
    // The hash takes one of six letters, so rows six indexes apart share a content hash.
    item.contentHash = QString(64, QLatin1Char('a' + index % 6));
    item.sourceApp = QStringLiteral("Editor");
    // The index % 10 == 0 rows fall on cases 0 and 10 of the switch, so the marked rows are half
    // 100 KB texts and half short texts; the rtf case (9) never carries the word.
    const QString marker = index % 10 == 0 ? QStringLiteral(" needle ") : QStringLiteral(" ");
    // Twenty kinds repeat: 0–1 large text, 2–4 pictures, 5 video path, 6–8 documents, 9 rtf, 10–19
    // short text. For example, index 41 gives 41 % 20 = 1, a 100 KB text without the marker.
    switch (index % 20) {
    case 0:
    case 1:
        item.type = ClipType::text;
        item.plainText = QString(100 * 1024, QLatin1Char('x')) + marker + QString::number(index);
        break;
    case 2:
    case 3:
    case 4:
        item.type = ClipType::media;
        item.payloadPath = QStringLiteral("/data/payloads/%1.png").arg(item.id);
        break;
    case 5:
        item.type = ClipType::media;
        item.plainText = QStringLiteral("/home/user/Videos/clip%1.mp4").arg(index);
        break;
    case 6:
    case 7:
    case 8:
        item.type = ClipType::document;
        item.plainText = QStringLiteral("/home/user/Documents/report-%1.pdf").arg(index);
        break;
    case 9:
        item.type = ClipType::rtf;
        item.plainText = QStringLiteral("Rich") + marker + QString::number(index);
        item.payloadPath = QStringLiteral("/data/payloads/%1.rtf").arg(item.id);
        break;
    default:
        item.type = ClipType::text;
        item.plainText = QStringLiteral("short clip") + marker + QString::number(index);
        break;
    }
    return item;
}

void populate(const QString& path, int count)
{
    // The seven placeholders take bind positions 1 to 7; is_pinned and origin are fixed in the
    // statement.
    BulkClipWriter writer(path,
        "INSERT INTO clips (id, created_at, type, plain_text, payload_path, source_app, "
        "is_pinned, content_hash, origin) VALUES (?, ?, ?, ?, ?, ?, 0, ?, 'original')");
    for (int i = 0; i < count; ++i) {
        const ClipItem item = mixedClip(i);
        writer.bind(1, item.id);
        writer.bind(2, item.createdAt);
        writer.bind(3, rawValue(item.type));
        writer.bind(4, item.plainText);
        writer.bind(5, item.payloadPath);
        writer.bind(6, item.sourceApp);
        writer.bind(7, item.contentHash);
        writer.insert();
    }
}

void BM_Insert(benchmark::State& state)
{
    QTemporaryDir dir;
    ClipRepository repository(dir.filePath(QStringLiteral("clips.sqlite")));
    int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The clip is built while timing is paused, so only insert() is counted.
        ClipItem item = mixedClip(index++);
        // The short kinds only: a 100 KB text is measured by the fetch benchmarks.
        if (item.plainText && item.plainText->size() > 1000) {
            item.plainText = QStringLiteral("short replacement");
        }
        state.ResumeTiming();
        if (!repository.insert(item).ok()) {
            state.SkipWithError("insert failed");
            break;
        }
    }
}
BENCHMARK(BM_Insert)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Fetch(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const bool search = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clips.sqlite"));
    populate(path, rows);
    ClipRepository repository(path);
    const QString text = search ? QStringLiteral("needle") : QString();
    qsizetype listed = 0;
    for (auto _ : state) {
        // The limit is 500, so with 500 rows and no search every row fits. "listed" keeps the last
        // call's size.
        const QList<ClipItem> items = repository.fetch(text, ClipFilter::all, 500).value();
        listed = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["listed"] = double(listed);
}
BENCHMARK(BM_Fetch)
    ->ArgsProduct({ { 500, 5000 }, { 0, 1 } })
    ->ArgNames({ "rows", "search" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Fetch_TextFilterWithSearch(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clips.sqlite"));
    populate(path, int(state.range(0)));
    ClipRepository repository(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            repository.fetch(QStringLiteral("needle"), ClipFilter::text, 500).value());
    }
}
BENCHMARK(BM_Fetch_TextFilterWithSearch)
    ->Arg(5000)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Prune5000To500(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(QStringLiteral("template.sqlite"));
    const QString path = dir.filePath(QStringLiteral("clips.sqlite"));
    populate(templatePath, 5000);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        // Copying happens while timing is paused, so only payloadPathsBeyondLimit and prune are
        // timed.
        QFile::copy(templatePath, path);
        {
            ClipRepository repository(path);
            state.ResumeTiming();
            const QStringList paths = repository.payloadPathsBeyondLimit(500);
            if (!repository.prune(500)) {
                state.SkipWithError("prune failed");
            }
            benchmark::DoNotOptimize(paths);
            // Pausing here keeps the repository's destructor out of the time; the resume below
            // leaves timing running at the end of each iteration, as the pause at its start
            // expects.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Prune5000To500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
