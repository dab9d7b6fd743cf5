// The memory that pictures in the history cost the whole tree: the program and the renderers it
// started, apart and summed (private memory, from /proc/<pid>/smaps_rollup). Needs an X server:
// run it through tests/with-display.sh.
//
//   BM_OnePictureShown      the drawer open on a history of one detailed 4000x3000 picture, its
//                           preview painted ("shown_*"), and again 3 s later ("settled_*")
//   BM_DrawerOpenOnPicture  the drawer open over 50 picture clips (each a 1920x1080 file of its
//                           own), the newest one's preview and the visible rows' thumbnails
//                           painted ("open_*"), and again 3 s later ("settled_*")
//   BM_FiftyPictureClipsIdle the built program idle over the same 50 picture clips, 6 s after its
//                           start ("idle_*")

#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Platform/JsonDefaultsStore.h"
#include "Support/BenchProbes.h"
#include "Support/BenchRuns.h"
#include "Support/BulkClipWriter.h"
#include "Support/DrawerLibrary.h"
#include "Support/PreviewReadiness.h"
#include "Support/RendererMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPictureClips = 50;
constexpr int kSettleMs = 3000;

// A photo's detail: gradients under fine noise, which neither compresses nor scales away.
QImage detailedPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(36);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(64));
            line[x] = qRgb((x * 255 / image.width() + grain) & 0xFF,
                (y * 255 / image.height() + grain / 2) & 0xFF, ((x + y) / 28) & 0xFF);
        }
    }
    return image;
}

// count picture clips, newest last, each with a payload file of its own in payloadFolder.
void seedPictureClips(
    const QString& databasePath, const QString& payloadFolder, QSize size, int count)
{
    QDir().mkpath(payloadFolder);
    const QString first = payloadFolder + QStringLiteral("/picture.png");
    // Quickly compressed: the seeding is no part of the figure.
    detailedPicture(size).save(first, "PNG", 90);
    BulkClipWriter writer(databasePath,
        "INSERT INTO clips (id, created_at, type, plain_text, payload_path, source_app, "
        "is_pinned, content_hash, origin) VALUES (?, ?, 'media', NULL, ?, 'Editor', 0, ?, "
        "'original')");
    const double start = ClipItem::now() - count;
    for (int i = 0; i < count; ++i) {
        const QString id = ClipItem::newId();
        const QString payload = payloadFolder + QLatin1Char('/') + id + QStringLiteral(".png");
        QFile::copy(first, payload);
        writer.bind(1, id);
        writer.bind(2, start + i);
        writer.bind(3, payload);
        writer.bind(4, QString::number(i).rightJustified(64, QLatin1Char('0')));
        writer.insert();
    }
    QFile::remove(first);
}

// The library over `count` pictures of `size`, with the drawer open on the newest one and its
// preview painted; null when it never was.
struct PictureDrawer : DrawerLibrary
{
    PictureDrawer(QSize size, int count)
        : DrawerLibrary(count)
    {
        seedPictureClips(databasePath(), dir.filePath(QStringLiteral("payloads")), size, count);
        open(std::make_unique<ClipRepository>(databasePath()));
        controller = makeDrawer();
        controller->open();
    }
    ~PictureDrawer() { controller->close(); }

    bool pictureShown() const
    {
        const ClipPreviewPane* pane = controller->view()->preview()->pane();
        return spinUntil(
            [&] {
                return pane->content() == ClipPreviewPane::Content::clip && previewSettled(*pane);
            },
            60000);
    }

    std::unique_ptr<DrawerWindowController> controller;
};

void reportShownAndSettled(benchmark::State& state, QSize size, int count, const char* shownName)
{
    for (auto _ : state) {
        PictureDrawer drawer(size, count);
        if (!drawer.pictureShown()) {
            state.SkipWithError("the picture's preview never came");
            return;
        }
        drawer.controller->view()->repaint();
        RendererMemory::of().reportPrivate(state, shownName);
        spinFor(kSettleMs);
        RendererMemory::of().reportPrivate(state, "settled");
    }
}

void BM_OnePictureShown(benchmark::State& state)
{
    reportShownAndSettled(state, QSize(4000, 3000), 1, "shown");
}
BENCHMARK(BM_OnePictureShown)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawerOpenOnPicture(benchmark::State& state)
{
    reportShownAndSettled(state, QSize(1920, 1080), kPictureClips, "open");
}
BENCHMARK(BM_DrawerOpenOnPicture)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FiftyPictureClipsIdle(benchmark::State& state)
{
    if (!QFile::exists(builtProgramPath())) {
        state.SkipWithError("the vellisent program is not built");
        return;
    }
    QTemporaryDir dir;
    seedPictureClips(dir.filePath(QStringLiteral("clips.sqlite")),
        dir.filePath(QStringLiteral("payloads")), QSize(1920, 1080), kPictureClips);
    for (auto _ : state) {
        QProcess process;
        startProgram(process, dir.path());
        spinFor(6000);
        const bool idling = process.state() == QProcess::Running;
        if (idling)
            RendererMemory::of(process.processId()).reportPrivate(state, "idle");
        process.kill();
        process.waitForFinished(3000);
        if (!idling) {
            state.SkipWithError("the program did not start, or ended");
            return;
        }
    }
}
BENCHMARK(BM_FiftyPictureClipsIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
