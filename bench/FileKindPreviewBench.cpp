// The drawer's preview pane for copied videos and office documents: from a selection change to
// the first frame of a 2-second mp4 and the first page of a docx (converted by LibreOffice
// cold, and taken from the preview cache), and the resident memory after paging through 50
// mixed files with the pane open. The video is timed with renderers kept warm and with a fresh
// renderer for each selection. Each time is the mean of 10 selections beside the worst.
// Needs an X server and LibreOffice: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/FileKindPreviewBench

#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/PreviewCache.h"
#include "Render/ConfinedRenderer.h"
#include "Support/BenchProbes.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/PreviewPaneProbe.h"
#include "Support/PreviewReadiness.h"
#include "Support/RendererMemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

namespace {

void runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(120000);
}

struct Fixtures
{
    Fixtures()
    {
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        video = file(QStringLiteral("clip.mp4"));
        runTool(QStringLiteral("ffmpeg"),
            { "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=duration=2:size=1280x720:rate=25", "-pix_fmt", "yuv420p", video });
        webm = file(QStringLiteral("clip.webm"));
        runTool(QStringLiteral("ffmpeg"),
            { "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                "testsrc=duration=2:size=640x360:rate=25", "-c:v", "libvpx", webm });
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("Line %1 of the quarterly report.\n").arg(i);
        docx = office(QStringLiteral("report.txt"), text.toUtf8(), QStringLiteral("docx"));
        xlsx = office(QStringLiteral("ledger.csv"), "Fruit,Count\nPumpkins,42\nApples,17\n",
            QStringLiteral("xlsx"));
        pdf = file(QStringLiteral("notes.pdf"));
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(200, 300, QStringLiteral("Notes"));
        painter.end();
        picture = file(QStringLiteral("photo.png"));
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(picture);
        blank = clipOf(ClipType::text, QStringLiteral("-"));
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    QString office(const QString& name, const QByteArray& source, const QString& target) const
    {
        QFile input(file(name));
        input.open(QIODevice::WriteOnly);
        input.write(source);
        input.close();
        runTool(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(file(QStringLiteral("profile"))).toString(),
                QStringLiteral("--headless"), QStringLiteral("--convert-to"), target,
                QStringLiteral("--outdir"), dir.path(), input.fileName() });
        return file(QFileInfo(name).completeBaseName() + QLatin1Char('.') + target);
    }

    static ClipItem clipFor(const QString& path, ClipType type)
    {
        ClipItem clip = clipOf(type, path);
        return clip;
    }

    QTemporaryDir dir;
    QString video, webm, docx, xlsx, pdf, picture;
    ClipItem blank;
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

using PreviewPaneProbe::pane;
using PreviewPaneProbe::select;

enum class Start {
    warm,
    // The preview cache is emptied before each selection.
    coldCache,
    // So is it, and no renderer is left running: each selection starts one, which loads
    // GStreamer afresh.
    coldRenderer,
};

void BM_SelectionToFirstPicture(
    benchmark::State& state, QString Fixtures::*member, ClipType type, Start start)
{
    const QString path = fixtures().*member;
    double worst = 0;
    for (auto _ : state) {
        select(fixtures().blank);
        if (start != Start::warm)
            QDir(PreviewCache::defaultDirectory()).removeRecursively();
        if (start == Start::coldRenderer)
            ConfinedRenderer::shared().endIdle();
        ClipItem clip = Fixtures::clipFor(path, type);
        QElapsedTimer clock;
        clock.start();
        select(clip);
        const double seconds = clock.nsecsElapsed() / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
}

void BM_MemoryAfterPagingThrough50MixedFiles(benchmark::State& state)
{
    const std::pair<QString, ClipType> kinds[] = {
        { fixtures().video, ClipType::media },
        { fixtures().docx, ClipType::document },
        { fixtures().picture, ClipType::media },
        { fixtures().webm, ClipType::media },
        { fixtures().xlsx, ClipType::document },
        { fixtures().pdf, ClipType::document },
    };
    const qint64 before = residentKiB();
    RendererMemory::of().report(state, "before");
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            const auto& [path, type] = kinds[i % 6];
            select(Fixtures::clipFor(path, type));
        }
    }
    state.counters["rss_MiB"] = residentKiB() / 1024.0;
    state.counters["rss_before_MiB"] = before / 1024.0;
    // The pictures, PDFs and video frames were decoded by the renderers.
    RendererMemory::of().report(state, "paged");
}

} // namespace

BENCHMARK_CAPTURE(
    BM_SelectionToFirstPicture, video_mp4, &Fixtures::video, ClipType::media, Start::warm)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SelectionToFirstPicture, video_mp4_cold_renderer, &Fixtures::video,
    ClipType::media, Start::coldRenderer)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(
    BM_SelectionToFirstPicture, docx_cold, &Fixtures::docx, ClipType::document, Start::coldCache)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(
    BM_SelectionToFirstPicture, docx_cached, &Fixtures::docx, ClipType::document, Start::warm)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_MemoryAfterPagingThrough50MixedFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
