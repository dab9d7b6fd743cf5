// The drawer's preview pane: from a selection change to the painted preview for a 1 MB text, a
// 200 KB RTF, a 4K picture, a 12-megapixel HEIC photo (a copied file) and a 50-page PDF, and the
// resident memory after paging through 200 mixed clips with the pane open. Then the real drawer
// over a history whose newest clip is a long text (1, 5, 20 and 64 MB on one line, 5 MB in short
// lines; a short note to compare): the hot key's action to the drawer's first frame, a selection
// to the painted preview, the longest stall of the GUI thread meanwhile (a 5 ms timer), and the
// resident memory above the figure before the first open, with the text shown and after another
// clip was selected. Needs an X server: run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/PreviewBench

#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Support/BenchProbes.h"
#include "Support/BenchRuns.h"
#include "Support/ClipFixtures.h"
#include "Support/DrawerLibrary.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/HostilePictures.h"
#include "Support/PreviewPaneProbe.h"
#include "Support/PreviewReadiness.h"
#include "Support/RendererMemory.h"
#include "Support/ReportPdf.h"
#include "Support/StallMeter.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The four clips, made once for the whole run.
struct Fixtures
{
    Fixtures()
    {
        QString words;
        while (words.size() < 1024 * 1024)
            words += QStringLiteral("The quick brown fox jumps over the lazy dog %1.\n")
                         .arg(words.size());
        text = clipOf(ClipType::text, words);

        QByteArray rtfBytes
            = R"({\rtf1\ansi{\fonttbl{\f0 Helvetica;}{\f1 Times;}}{\colortbl;\red200\green0\blue0;})";
        for (int i = 0; rtfBytes.size() < 200 * 1024; ++i)
            rtfBytes += "\\pard\\qj\\sa120 {\\b Heading " + QByteArray::number(i)
                + "} plain {\\i italic} {\\cf1\\fs28 colour} {\\f1 serif} caf\\u233e text\\par\n";
        rtfBytes += "}";
        rtf = clipOf(
            ClipType::rtf, QStringLiteral("x"), write(QStringLiteral("doc.rtf"), rtfBytes));

        QImage picture(3840, 2160, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 3840, 2160);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(picture.rect(), gradient);
        painter.end();
        const QString picturePath = dir.filePath(QStringLiteral("picture.png"));
        picture.save(picturePath);
        image = clipOf(ClipType::media, std::nullopt, picturePath);

        // A phone photo's size, as heif-enc (libheif-examples) encodes it.
        QImage photoPicture(4032, 3024, QImage::Format_RGB32);
        QPainter photoPainter(&photoPicture);
        photoPainter.fillRect(photoPicture.rect(), gradient);
        photoPainter.end();
        photo = clipOf(ClipType::media,
            *write(QStringLiteral("IMG_0001.heic"), hostilepictures::heicOf(photoPicture)));

        const QString pdfPath = dir.filePath(QStringLiteral("report.pdf"));
        writeReportPdf(pdfPath);
        pdf = clipOf(ClipType::document, pdfPath);
        blank = clipOf(ClipType::text, QStringLiteral("-"));
    }

    std::optional<QString> write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir dir;
    ClipItem text, rtf, image, photo, pdf, blank;
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

using PreviewPaneProbe::pane;
using PreviewPaneProbe::select;

void BM_SelectionToPaintedPreview(benchmark::State& state, ClipItem Fixtures::*member)
{
    const ClipItem& clip = fixtures().*member;
    for (auto _ : state) {
        state.PauseTiming();
        select(fixtures().blank);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        select(clip);
    }
}

void BM_MemoryAfterPagingThrough200Clips(benchmark::State& state)
{
    const ClipItem* kinds[]
        = { &fixtures().text, &fixtures().rtf, &fixtures().image, &fixtures().pdf };
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            ClipItem clip = *kinds[i % 4];
            clip.id = ClipItem::newId(); // a different clip each time, as when paging a list
            select(clip);
        }
    }
    state.counters["rss_MiB"] = residentKiB() / 1024.0;
    // The pictures, PDFs and rich text were decoded by the renderers.
    RendererMemory::of().report(state, "paged");
}

// A history of a few short notes under one long text, the newest clip.
struct LongTextLibrary : DrawerLibrary
{
    LongTextLibrary(qsizetype size, qsizetype lineLength)
        : DrawerLibrary(50)
    {
        auto repository = std::make_unique<ClipRepository>(databasePath());
        const double start = ClipItem::now() - 100;
        for (int i = 0; i < 5; ++i) {
            ClipItem note = clipOf(ClipType::text, QStringLiteral("short note %1").arg(i));
            note.createdAt = start + i;
            note.contentHash = QString::number(i).rightJustified(64, QLatin1Char('0'));
            (void)repository->insert(note);
        }
        const QString word = QStringLiteral("lorem ipsum dolor sit amet ");
        QString text;
        text.reserve(size);
        while (text.size() < size) {
            text += word;
            if (lineLength > 0 && text.size() % lineLength < word.size())
                text += QLatin1Char('\n');
        }
        text.truncate(size);
        ClipItem big = clipOf(ClipType::text, text);
        big.createdAt = start + 10;
        big.contentHash = QString(64, QLatin1Char('f'));
        (void)repository->insert(big);
        open(std::move(repository));
    }
};

// The text view the pane shows the clip in, once there is one.
QAbstractScrollArea* shownTextView(DrawerWindowController& controller)
{
    ClipPreviewPane* pane = controller.view()->preview()->pane();
    if (!previewSettled(*pane) || !pane->clipPreview())
        return nullptr;
    return pane->clipPreview()->findChild<QAbstractScrollArea*>();
}

void pressKey(DrawerWindowController& controller, int key)
{
    QWidget* target = controller.view()->clipList();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// How many times each long-text case runs; the figures are the mean and the worst.
int longTextRuns()
{
    const int runs = qEnvironmentVariableIntValue("PREVIEW_BENCH_RUNS");
    return runs > 0 ? runs : 10;
}

void BM_LongTextInTheDrawer(benchmark::State& state, qsizetype size, qsizetype lineLength)
{
    LongTextLibrary library(size, lineLength);
    spinUntil([] { return false; }, 300);
    const qint64 idleKiB = residentKiB();
    auto controller = library.makeDrawer();
    std::vector<double> firstFrame, selection, stalls;
    qint64 shownKiB = 0;
    for (auto _ : state) {
        StallMeter meter;
        // The hot key's action to the first painted frame of the drawer, the long text selected.
        PaintWatcher panelPaint;
        QElapsedTimer clock;
        clock.start();
        controller->toggle();
        controller->panel()->installEventFilter(&panelPaint);
        spinUntil([&] { return panelPaint.painted; }, 120000);
        firstFrame.push_back(clock.nsecsElapsed() / 1e6);
        controller->panel()->removeEventFilter(&panelPaint);
        spinUntil([&] { return shownTextView(*controller) != nullptr; }, 120000);
        spinUntil([] { return false; }, 300);

        // Down to a short note, then Up to the long text again until its view has painted.
        pressKey(*controller, Qt::Key_Down);
        spinUntil([&] { return shownTextView(*controller) != nullptr; }, 120000);
        spinUntil([] { return false; }, 100);
        clock.restart();
        pressKey(*controller, Qt::Key_Up);
        QAbstractScrollArea* view = nullptr;
        spinUntil([&] { return (view = shownTextView(*controller)) != nullptr; }, 120000);
        if (view) {
            PaintWatcher viewPaint;
            view->viewport()->installEventFilter(&viewPaint);
            view->viewport()->update();
            spinUntil([&] { return viewPaint.painted; }, 120000);
            view->viewport()->removeEventFilter(&viewPaint);
        }
        selection.push_back(clock.nsecsElapsed() / 1e6);
        // The memory with the whole text in (a listed clip carries only its start).
        spinUntil(
            [&] {
                const auto& shown = controller->view()->preview()->pane()->inputs().clip;
                return shown && !shown->plainTextIsPrefix;
            },
            120000);
        shownKiB = std::max(shownKiB, residentKiB());
        // Scrolled to its end and back, then left for a short note again.
        if (view) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            spinUntil([] { return false; }, 100);
            view->verticalScrollBar()->setValue(0);
        }
        spinUntil([] { return false; }, 300);
        pressKey(*controller, Qt::Key_Down);
        spinUntil([] { return false; }, 300);
        stalls.push_back(double(meter.worstMs()));
        controller->close();
        spinUntil([&] { return !controller->isShown(); }, 120000);
        spinUntil([] { return false; }, 100);
        state.SetIterationTime(firstFrame.back() / 1000.0);
    }
    state.counters["first_frame_ms"] = meanOf(firstFrame);
    state.counters["first_frame_worst_ms"] = worstOf(firstFrame);
    state.counters["selection_to_paint_ms"] = meanOf(selection);
    state.counters["selection_to_paint_worst_ms"] = worstOf(selection);
    state.counters["stall_ms"] = meanOf(stalls);
    state.counters["stall_worst_ms"] = worstOf(stalls);
    state.counters["rss_shown_above_idle_MiB"] = (shownKiB - idleKiB) / 1024.0;
    state.counters["rss_after_above_idle_MiB"] = (residentKiB() - idleKiB) / 1024.0;
    state.counters["text_MiB"] = double(size) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK_CAPTURE(BM_SelectionToPaintedPreview, text_1MB, &Fixtures::text)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_SelectionToPaintedPreview, rtf_200KB, &Fixtures::rtf)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_SelectionToPaintedPreview, picture_4K, &Fixtures::image)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_SelectionToPaintedPreview, heic_photo_12MP, &Fixtures::photo)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_SelectionToPaintedPreview, pdf_50_pages, &Fixtures::pdf)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_MemoryAfterPagingThrough200Clips)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, short_note, 40, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, one_line_1MB, 1 << 20, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, one_line_5MB, 5 << 20, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, one_line_20MB, 20 << 20, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, one_line_64MiB, 64 << 20, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
BENCHMARK_CAPTURE(BM_LongTextInTheDrawer, lines_of_50_5MB, 5 << 20, 50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(longTextRuns());
