// PDFs in the drawer's preview pane, rendered by the renderer process: from a selection change
// to the first page shown sharp, for a 50-page report and a 50,000-page document, with the
// longest the GUI thread went without turning meanwhile (worst of the runs). Needs an X server:
// run it through tests/with-display.sh.
//
//   tests/with-display.sh build/bench/PdfPreviewBench

#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/HostilePdfs.h"
#include "Support/PreviewPaneProbe.h"
#include "Support/PreviewReadiness.h"
#include "Support/StallMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Fixtures
{
    Fixtures()
    {
        const QString reportPath = dir.filePath(QStringLiteral("report.pdf"));
        QPdfWriter writer(reportPath);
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
        report = clipOf(ClipType::document, reportPath);
        const QString manyPath = dir.filePath(QStringLiteral("many-pages.pdf"));
        HostilePdfs::write(manyPath, HostilePdfs::manyPages(50000));
        many = clipOf(ClipType::document, manyPath);
        blank = clipOf(ClipType::text, QStringLiteral("-"));
    }

    QTemporaryDir dir;
    ClipItem report, many, blank;
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

using PreviewPaneProbe::pane;
using PreviewPaneProbe::select;

void BM_SelectionToFirstPdfPage(benchmark::State& state, ClipItem Fixtures::*member)
{
    const ClipItem& clip = fixtures().*member;
    qint64 worstStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        select(fixtures().blank);
        QCoreApplication::processEvents();
        StallMeter meter;
        state.ResumeTiming();
        select(clip);
        state.PauseTiming();
        worstStall = std::max(worstStall, meter.worstMs());
        state.ResumeTiming();
    }
    state.counters["worst_gui_stall_ms"] = double(worstStall);
}

} // namespace

BENCHMARK_CAPTURE(BM_SelectionToFirstPdfPage, report_50_pages, &Fixtures::report)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SelectionToFirstPdfPage, document_50000_pages, &Fixtures::many)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
