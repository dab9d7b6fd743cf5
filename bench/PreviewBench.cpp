// The drawer's preview pane: from a selection change to the painted preview for a 1 MB text, a
// 200 KB RTF, a 4K picture, a 12-megapixel HEIC photo (a copied file) and a 50-page PDF, and the
// resident memory after paging through 200 mixed clips with the pane open. Needs an X server: run
// it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/PreviewBench

#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Support/BenchProbes.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/HostilePictures.h"
#include "Support/PreviewReadiness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
        QPdfWriter writer(pdfPath);
        QPainter pages(&writer);
        for (int page = 0; page < 50; ++page) {
            if (page > 0)
                writer.newPage();
            pages.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
            for (int line = 0; line < 40; ++line)
                pages.drawText(200, 300 + line * 250,
                    QStringLiteral("Page %1, line %2 of the report").arg(page + 1).arg(line));
        }
        pages.end();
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

ClipPreviewPane& pane()
{
    static ClipPreviewPane* instance = [] {
        auto* p = new ClipPreviewPane(std::make_unique<FakeSystemTranslator>(), {});
        p->resize(388, 260);
        p->show();
        return p;
    }();
    return *instance;
}

// Selects the clip and returns once its preview is in place and painted.
void select(const ClipItem& clip)
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = clip;
    pane().setInputs(inputs);
    QElapsedTimer guard;
    guard.start();
    while (!previewSettled(pane()) && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    pane().repaint();
    // The benchmark spins no event loop of its own, so the previews replaced on the way would
    // wait for one to be deleted; a running program deletes them as it goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
